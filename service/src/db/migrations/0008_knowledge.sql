-- The knowledge base: FAQ entries gain a switch, use counts and sharing; uploaded
-- documents and their searchable chunks; background jobs; organizations with their
-- member accounts. Times are Unix seconds (UTC).

ALTER TABLE faq_templates ADD COLUMN enabled INTEGER NOT NULL DEFAULT 1;
ALTER TABLE faq_templates ADD COLUMN usage_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE faq_templates ADD COLUMN last_used_at INTEGER;
-- Set when the owner shared the entry with this organization.
ALTER TABLE faq_templates ADD COLUMN organization_id INTEGER;
ALTER TABLE faq_templates ADD COLUMN updated_at INTEGER;
-- manual, upload, mailbox
ALTER TABLE faq_templates ADD COLUMN source TEXT NOT NULL DEFAULT 'manual';
CREATE INDEX faq_templates_org ON faq_templates(organization_id) WHERE organization_id IS NOT NULL;

-- Organizations group tenants; each member account has a role (owner, admin,
-- member). The deals area makes the same tables: whichever comes first makes them.
CREATE TABLE IF NOT EXISTS organizations (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    settings   TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS organization_members (
    organization_id INTEGER NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role            TEXT NOT NULL DEFAULT 'member',
    joined_at       INTEGER NOT NULL,
    PRIMARY KEY (organization_id, user_id)
);
-- An account belongs to one organization at most.
CREATE UNIQUE INDEX IF NOT EXISTS organization_members_user ON organization_members(user_id);

-- An uploaded (or mailbox-made) document. processing_status: pending, processing,
-- completed, failed. `content` is the extracted text; `chunks` make it searchable.
CREATE TABLE knowledge_documents (
    id                 INTEGER PRIMARY KEY,
    tenant_id          INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id            INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    filename           TEXT NOT NULL,
    file_type          TEXT NOT NULL,
    file_size_bytes    INTEGER NOT NULL DEFAULT 0,
    processing_status  TEXT NOT NULL DEFAULT 'completed',
    processing_error   TEXT,
    document_summary   TEXT,
    content            TEXT NOT NULL DEFAULT '',
    source             TEXT NOT NULL DEFAULT 'upload',   -- upload, mailbox
    enabled            INTEGER NOT NULL DEFAULT 1,
    organization_id    INTEGER,                          -- set when shared with this organization
    usage_count        INTEGER NOT NULL DEFAULT 0,
    last_used_at       INTEGER,
    created_at         INTEGER NOT NULL,
    updated_at         INTEGER NOT NULL
);
CREATE INDEX knowledge_documents_user ON knowledge_documents(user_id, created_at DESC);
CREATE INDEX knowledge_documents_org ON knowledge_documents(organization_id) WHERE organization_id IS NOT NULL;

CREATE TABLE knowledge_chunks (
    id          INTEGER PRIMARY KEY,
    document_id INTEGER NOT NULL REFERENCES knowledge_documents(id) ON DELETE CASCADE,
    chunk_index INTEGER NOT NULL,
    text        TEXT NOT NULL
);
CREATE INDEX knowledge_chunks_document ON knowledge_chunks(document_id, chunk_index);

-- Full-text indexes. Trigrams find parts of Danish compounds ("garanti" in
-- "garantibetingelser"); triggers keep them in step with their tables.
CREATE VIRTUAL TABLE knowledge_chunks_fts USING fts5(text, content = 'knowledge_chunks', content_rowid = 'id',
                                                     tokenize = 'trigram');
CREATE TRIGGER knowledge_chunks_ai AFTER INSERT ON knowledge_chunks BEGIN
    INSERT INTO knowledge_chunks_fts(rowid, text) VALUES (new.id, new.text);
END;
CREATE TRIGGER knowledge_chunks_ad AFTER DELETE ON knowledge_chunks BEGIN
    INSERT INTO knowledge_chunks_fts(knowledge_chunks_fts, rowid, text) VALUES ('delete', old.id, old.text);
END;

CREATE VIRTUAL TABLE faq_templates_fts USING fts5(question, answer_template, keywords, content = 'faq_templates',
                                                  content_rowid = 'id', tokenize = 'trigram');
-- A word in the question counts most, then in the keywords, then in the answer.
INSERT INTO faq_templates_fts(faq_templates_fts, rank) VALUES ('rank', 'bm25(4.0, 1.0, 2.0)');
INSERT INTO faq_templates_fts(rowid, question, answer_template, keywords)
    SELECT id, question, answer_template, keywords FROM faq_templates;
CREATE TRIGGER faq_templates_ai AFTER INSERT ON faq_templates BEGIN
    INSERT INTO faq_templates_fts(rowid, question, answer_template, keywords)
        VALUES (new.id, new.question, new.answer_template, new.keywords);
END;
CREATE TRIGGER faq_templates_ad AFTER DELETE ON faq_templates BEGIN
    INSERT INTO faq_templates_fts(faq_templates_fts, rowid, question, answer_template, keywords)
        VALUES ('delete', old.id, old.question, old.answer_template, old.keywords);
END;
CREATE TRIGGER faq_templates_au AFTER UPDATE OF question, answer_template, keywords ON faq_templates BEGIN
    INSERT INTO faq_templates_fts(faq_templates_fts, rowid, question, answer_template, keywords)
        VALUES ('delete', old.id, old.question, old.answer_template, old.keywords);
    INSERT INTO faq_templates_fts(rowid, question, answer_template, keywords)
        VALUES (new.id, new.question, new.answer_template, new.keywords);
END;

-- Background work with phases (uploads, crawls, research). status: queued, running,
-- completed, failed; `phase` is the area's own step name.
CREATE TABLE jobs (
    id               INTEGER PRIMARY KEY,
    tenant_id        INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind             TEXT NOT NULL,
    status           TEXT NOT NULL DEFAULT 'queued',
    phase            TEXT NOT NULL DEFAULT 'queued',
    progress_percent INTEGER NOT NULL DEFAULT 0,
    counts           TEXT NOT NULL DEFAULT '{}',
    result           TEXT,
    error            TEXT,
    created_at       INTEGER NOT NULL,
    updated_at       INTEGER NOT NULL,
    finished_at      INTEGER
);
CREATE INDEX jobs_user ON jobs(user_id, kind, id DESC);
CREATE INDEX jobs_active ON jobs(status) WHERE status IN ('queued', 'running');
