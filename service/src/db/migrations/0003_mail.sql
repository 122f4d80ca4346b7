-- Connected accounts, their mail, and what the service extracted from it.
-- Times are Unix seconds (UTC); lists and records are JSON text.

-- A connected account (mail: outlook, imap, gmail). The mail accounts are the
-- user's mailboxes; `secret` holds an IMAP password sealed with the service key.
CREATE TABLE integrations (
    id                      INTEGER PRIMARY KEY,
    tenant_id               INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id                 INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_type        TEXT NOT NULL,
    email                   TEXT NOT NULL,
    display_name            TEXT,
    imap_host               TEXT,
    imap_port               INTEGER,
    smtp_host               TEXT,
    smtp_port               INTEGER,
    secret                  TEXT,
    shared_with_organization INTEGER NOT NULL DEFAULT 0,
    metadata                TEXT NOT NULL DEFAULT '{}',
    last_sync_at            INTEGER,
    created_at              INTEGER NOT NULL,
    UNIQUE (user_id, integration_type, email)
);
CREATE INDEX integrations_tenant ON integrations(tenant_id);

CREATE TABLE email_folders (
    id             INTEGER PRIMARY KEY,
    tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_id INTEGER REFERENCES integrations(id) ON DELETE CASCADE,
    name           TEXT NOT NULL,
    folder_type    TEXT NOT NULL,   -- inbox, sent, drafts, trash, archive, junk, custom
    provider       TEXT NOT NULL,
    is_system      INTEGER NOT NULL DEFAULT 1,
    UNIQUE (integration_id, name)
);
CREATE INDEX email_folders_user ON email_folders(user_id, folder_type);

CREATE TABLE email_threads (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    thread_key TEXT NOT NULL,       -- the provider's conversation id
    subject    TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    UNIQUE (user_id, thread_key)
);

-- `folder` is the system folder the mail sits in (inbox, sent, drafts, trash, archive,
-- junk, custom); `folder_id` names the folder row, needed for custom folders.
CREATE TABLE emails (
    id                      INTEGER PRIMARY KEY,
    tenant_id               INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id                 INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_id          INTEGER REFERENCES integrations(id) ON DELETE SET NULL,
    thread_id               INTEGER REFERENCES email_threads(id) ON DELETE SET NULL,
    folder                  TEXT NOT NULL DEFAULT 'inbox',
    folder_id               INTEGER REFERENCES email_folders(id) ON DELETE SET NULL,
    provider                TEXT NOT NULL,
    provider_message_id     TEXT NOT NULL,
    in_reply_to             TEXT,
    direction               TEXT NOT NULL DEFAULT 'incoming',   -- incoming, outgoing
    source_email            TEXT NOT NULL,
    subject                 TEXT NOT NULL DEFAULT '',
    from_email              TEXT NOT NULL,
    from_name               TEXT NOT NULL DEFAULT '',
    to_emails               TEXT NOT NULL DEFAULT '[]',
    cc_emails               TEXT NOT NULL DEFAULT '[]',
    body_html               TEXT NOT NULL DEFAULT '',
    body_text               TEXT NOT NULL DEFAULT '',
    snippet                 TEXT NOT NULL DEFAULT '',
    received_at             INTEGER NOT NULL,
    is_read                 INTEGER NOT NULL DEFAULT 0,
    is_starred              INTEGER NOT NULL DEFAULT 0,
    is_replied              INTEGER NOT NULL DEFAULT 0,
    has_draft               INTEGER NOT NULL DEFAULT 0,
    requires_response       INTEGER NOT NULL DEFAULT 0,
    priority_level          TEXT NOT NULL DEFAULT 'medium',
    priority_score          REAL NOT NULL DEFAULT 0.5,
    category                TEXT,
    summary                 TEXT,
    language                TEXT,
    message_type            TEXT NOT NULL DEFAULT 'email',      -- email, meetingRequest, meetingCancelled
    meeting_event_id        TEXT,
    meeting_start           INTEGER,
    meeting_end             INTEGER,
    meeting_location        TEXT,
    meeting_response_status TEXT,
    snoozed_until           INTEGER,
    organization_id         INTEGER,
    processed_at            INTEGER,
    created_at              INTEGER NOT NULL,
    UNIQUE (user_id, provider_message_id)
);
-- The inbox list pages through one folder in the order the user chose; each order
-- (with or without unread mail first) has its index so a page never sorts the folder.
CREATE INDEX emails_user_folder_time ON emails(user_id, folder, received_at DESC, id DESC);
CREATE INDEX emails_user_folder_unread_time ON emails(user_id, folder, is_read, received_at DESC, id DESC);
CREATE INDEX emails_user_folder_priority ON emails(user_id, folder, priority_score DESC, received_at DESC, id DESC);
CREATE INDEX emails_user_folder_unread_priority
    ON emails(user_id, folder, is_read, priority_score DESC, received_at DESC, id DESC);
CREATE INDEX emails_user_folder_sender ON emails(user_id, folder, from_name COLLATE NOCASE, received_at, id);
CREATE INDEX emails_waiting ON emails(user_id, folder, priority_score DESC, received_at DESC, id DESC)
    WHERE requires_response = 1 AND is_replied = 0;
CREATE INDEX emails_user_time ON emails(user_id, received_at DESC, id DESC);
CREATE INDEX emails_thread_time ON emails(thread_id, received_at DESC);
CREATE INDEX emails_integration ON emails(integration_id);
CREATE INDEX emails_folder_id ON emails(folder_id) WHERE folder_id IS NOT NULL;
CREATE INDEX emails_source ON emails(user_id, source_email, received_at DESC);
CREATE INDEX emails_snoozed ON emails(user_id, snoozed_until) WHERE snoozed_until IS NOT NULL;
CREATE INDEX emails_from ON emails(user_id, from_email);

-- Category labels the service assigned (Newsletter, Marketing, Faktura, ...) and the
-- user's tags; the inbox filters on both.
CREATE TABLE email_labels (
    email_id  INTEGER NOT NULL REFERENCES emails(id) ON DELETE CASCADE,
    tenant_id INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    label     TEXT NOT NULL,
    kind      TEXT NOT NULL DEFAULT 'label',   -- label, tag
    PRIMARY KEY (email_id, label)
) WITHOUT ROWID;
CREATE INDEX email_labels_user ON email_labels(user_id, label);

CREATE TABLE email_attachments (
    id           INTEGER PRIMARY KEY,
    tenant_id    INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id     INTEGER NOT NULL REFERENCES emails(id) ON DELETE CASCADE,
    filename     TEXT NOT NULL,
    content_type TEXT NOT NULL,
    size         INTEGER NOT NULL,
    content      BLOB NOT NULL,
    is_inline    INTEGER NOT NULL DEFAULT 0,
    summary      TEXT
);
CREATE INDEX email_attachments_email ON email_attachments(email_id);

-- Full-text index over what a search names: subject, people and the start of the
-- text. Trigrams find parts of words too ("tagrende" in "zinktagrender"), as Danish
-- compounds need. Its rowid is the mail's id; triggers keep it in step.
CREATE VIRTUAL TABLE emails_fts USING fts5(subject, sender, body, summary, tokenize = 'trigram');
CREATE TRIGGER emails_fts_insert AFTER INSERT ON emails BEGIN
    INSERT INTO emails_fts (rowid, subject, sender, body, summary)
    VALUES (new.id, new.subject, new.from_name || ' ' || new.from_email || ' ' || new.to_emails, substr(new.body_text, 1, 2000),
            COALESCE(new.summary, ''));
END;
CREATE TRIGGER emails_fts_delete AFTER DELETE ON emails BEGIN
    DELETE FROM emails_fts WHERE rowid = old.id;
END;
CREATE TRIGGER emails_fts_update AFTER UPDATE OF subject, from_name, from_email, to_emails, body_text, summary
ON emails BEGIN
    DELETE FROM emails_fts WHERE rowid = old.id;
    INSERT INTO emails_fts (rowid, subject, sender, body, summary)
    VALUES (new.id, new.subject, new.from_name || ' ' || new.from_email || ' ' || new.to_emails, substr(new.body_text, 1, 2000),
            COALESCE(new.summary, ''));
END;

-- What the service read out of a mail for the user to accept or reject.
CREATE TABLE email_suggestions (
    id          INTEGER PRIMARY KEY,
    tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id    INTEGER NOT NULL REFERENCES emails(id) ON DELETE CASCADE,
    kind        TEXT NOT NULL,              -- task, deal, booking
    data        TEXT NOT NULL,
    status      TEXT NOT NULL DEFAULT 'pending',
    resolved_at INTEGER,
    created_at  INTEGER NOT NULL
);
CREATE INDEX email_suggestions_email ON email_suggestions(email_id, kind);

-- Work items the user accepted; the tasks and deals screens build on these.
CREATE TABLE tasks (
    id             INTEGER PRIMARY KEY,
    tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id       INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    integration_id INTEGER REFERENCES integrations(id) ON DELETE SET NULL,
    title          TEXT NOT NULL,
    description    TEXT NOT NULL DEFAULT '',
    due_date       TEXT,
    priority       TEXT NOT NULL DEFAULT 'medium',
    status         TEXT NOT NULL DEFAULT 'pending',
    source         TEXT NOT NULL DEFAULT 'manual',
    created_at     INTEGER NOT NULL,
    completed_at   INTEGER
);
CREATE INDEX tasks_user ON tasks(user_id, status);
CREATE INDEX tasks_integration ON tasks(integration_id);

CREATE TABLE deals (
    id             INTEGER PRIMARY KEY,
    tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id       INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    title          TEXT NOT NULL,
    value          REAL,
    currency       TEXT NOT NULL DEFAULT 'DKK',
    stage          TEXT NOT NULL DEFAULT 'lead',
    customer_name  TEXT,
    customer_email TEXT,
    created_at     INTEGER NOT NULL
);
CREATE INDEX deals_user ON deals(user_id);

CREATE TABLE calendar_bookings (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id   INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    title      TEXT NOT NULL,
    start_time INTEGER NOT NULL,
    end_time   INTEGER NOT NULL,
    location   TEXT,
    attendees  TEXT NOT NULL DEFAULT '[]',
    created_at INTEGER NOT NULL
);
CREATE INDEX calendar_bookings_user ON calendar_bookings(user_id, start_time);

-- People the user writes with, as the service has come to know them.
CREATE TABLE contacts (
    id                   INTEGER PRIMARY KEY,
    tenant_id            INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id              INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email                TEXT NOT NULL,   -- lower-cased
    name                 TEXT NOT NULL,
    company              TEXT,
    title                TEXT,
    phone                TEXT,
    relationship_type    TEXT NOT NULL DEFAULT 'unknown',
    relationship_subtype TEXT,
    strength             REAL NOT NULL DEFAULT 0.5,
    sentiment_score      REAL NOT NULL DEFAULT 0,
    sentiment_trend      TEXT NOT NULL DEFAULT 'stable',
    details              TEXT NOT NULL DEFAULT '{}',
    created_at           INTEGER NOT NULL,
    UNIQUE (user_id, email)
);

-- One row per synchronisation; the running one carries its live progress.
CREATE TABLE sync_history (
    id                                   INTEGER PRIMARY KEY,
    tenant_id                            INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id                              INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_id                       INTEGER REFERENCES integrations(id) ON DELETE SET NULL,
    integration_type                     TEXT NOT NULL,
    integration_email                    TEXT NOT NULL,
    sync_type                            TEXT NOT NULL DEFAULT 'full',
    sync_status                          TEXT NOT NULL DEFAULT 'queued',
    phase                                TEXT NOT NULL DEFAULT 'queued',
    progress_percent                     INTEGER NOT NULL DEFAULT 0,
    days                                 INTEGER,
    current_step                         TEXT,
    emails_analyzed                      INTEGER NOT NULL DEFAULT 0,
    emails_created_new                   INTEGER NOT NULL DEFAULT 0,
    customers_found                      INTEGER NOT NULL DEFAULT 0,
    customers_created_new                INTEGER NOT NULL DEFAULT 0,
    deals_found                          INTEGER NOT NULL DEFAULT 0,
    deals_created_new                    INTEGER NOT NULL DEFAULT 0,
    tasks_extracted                      INTEGER NOT NULL DEFAULT 0,
    tasks_created_new                    INTEGER NOT NULL DEFAULT 0,
    tone_profile_created                 INTEGER NOT NULL DEFAULT 0,
    tone_profile_id                      TEXT,
    insufficient_emails_for_tone_profile INTEGER NOT NULL DEFAULT 0,
    relationships_analyzed               INTEGER NOT NULL DEFAULT 0,
    industry_category_detected           TEXT,
    industry_category_current            TEXT,
    industry_category_previous           TEXT,
    error                                TEXT,
    summary_viewed_at                    INTEGER,
    started_at                           INTEGER NOT NULL,
    sync_completed_at                    INTEGER
);
CREATE INDEX sync_history_user ON sync_history(user_id, id DESC);

-- The customers, deals and tasks a synchronisation found; the user may leave some out.
CREATE TABLE sync_entities (
    id              INTEGER PRIMARY KEY,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    sync_history_id INTEGER NOT NULL REFERENCES sync_history(id) ON DELETE CASCADE,
    entity_type     TEXT NOT NULL,      -- customer, deal, task
    name            TEXT NOT NULL,
    email           TEXT,
    details         TEXT NOT NULL DEFAULT '{}',
    is_new          INTEGER NOT NULL DEFAULT 1,
    ignored_at      INTEGER,
    ignore_reason   TEXT
);
CREATE INDEX sync_entities_history ON sync_entities(sync_history_id, entity_type);
CREATE INDEX sync_entities_ignored ON sync_entities(user_id, entity_type) WHERE ignored_at IS NOT NULL;

-- A connect flow remembers whom it connects for, so the consent answer never takes
-- the account from the address.
ALTER TABLE oauth_states ADD COLUMN tenant_id INTEGER REFERENCES tenants(id) ON DELETE CASCADE;
ALTER TABLE oauth_states ADD COLUMN user_id INTEGER REFERENCES users(id) ON DELETE CASCADE;
