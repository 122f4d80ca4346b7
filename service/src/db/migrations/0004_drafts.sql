-- Reply drafts, the files uploaded to go with them, writing styles and the FAQ
-- entries the draft writer answers from. Times are Unix seconds (UTC).

-- Writing styles. Ready-made styles belong to no account (tenant_id and user_id NULL,
-- is_global 1) and are read-only; personal ones belong to one user. `register` is how
-- the writer greets and signs off when the style gives no opening or closing of its
-- own in the reply's language: formal, friendly or neutral.
CREATE TABLE tone_profiles (
    id                 INTEGER PRIMARY KEY,
    tenant_id          INTEGER REFERENCES tenants(id) ON DELETE CASCADE,
    user_id            INTEGER REFERENCES users(id) ON DELETE CASCADE,
    is_global          INTEGER NOT NULL DEFAULT 0,
    name               TEXT NOT NULL,
    language           TEXT NOT NULL DEFAULT 'da',
    register           TEXT NOT NULL DEFAULT 'neutral',
    style_descriptors  TEXT NOT NULL DEFAULT '[]',
    preferred_opening  TEXT,
    preferred_closing  TEXT,
    email_signature    TEXT,
    email_address      TEXT,
    emails_analyzed    INTEGER NOT NULL DEFAULT 0,
    created_at         INTEGER NOT NULL,
    CHECK ((is_global = 1) = (user_id IS NULL))
);
CREATE INDEX tone_profiles_user ON tone_profiles(user_id);

INSERT INTO tone_profiles (is_global, name, language, register, style_descriptors, preferred_opening,
                           preferred_closing, created_at)
VALUES (1, 'Professionel', 'da', 'formal', '["Professionel", "Høflig", "Saglig"]', 'Kære {name}',
        'Med venlig hilsen', CAST(strftime('%s', 'now') AS INTEGER)),
       (1, 'Venlig', 'da', 'friendly', '["Venlig", "Personlig", "Afslappet"]', 'Hej {name}',
        'Mange hilsner', CAST(strftime('%s', 'now') AS INTEGER));

-- The FAQ entries of an account. `keywords` (a JSON list, lower case) decide when a
-- mail is about the entry; `answers` holds the answer per reply language.
CREATE TABLE faq_templates (
    id              INTEGER PRIMARY KEY,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    question        TEXT NOT NULL,
    answer_template TEXT NOT NULL,
    answers         TEXT NOT NULL DEFAULT '{}',
    keywords        TEXT NOT NULL DEFAULT '[]',
    category        TEXT,
    created_at      INTEGER NOT NULL
);
CREATE INDEX faq_templates_user ON faq_templates(user_id);

-- A reply to one mail. status: draft (waiting for the user), sent, rejected (the user
-- threw it away). A mail has at most one draft waiting; generating or saving again
-- rewrites that one.
CREATE TABLE drafts (
    id               INTEGER PRIMARY KEY,
    tenant_id        INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    email_id         INTEGER NOT NULL REFERENCES emails(id) ON DELETE CASCADE,
    status           TEXT NOT NULL DEFAULT 'draft',
    reply_text       TEXT NOT NULL,
    origin           TEXT NOT NULL DEFAULT 'generated',   -- generated, saved
    action           TEXT,
    tone_profile_id  TEXT,
    reply_language   TEXT,
    reply_mode       TEXT NOT NULL DEFAULT 'reply',
    confidence_score REAL,
    metadata         TEXT NOT NULL DEFAULT '{}',          -- tool-usage flags and what they used
    to_override      TEXT,                                -- JSON lists of addresses
    cc_override      TEXT,
    bcc_override     TEXT,
    from_email       TEXT,
    thumbs_down      INTEGER,
    feedback_text    TEXT,
    feedback_at      INTEGER,
    sent_at          INTEGER,
    sent_email_id    INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    created_at       INTEGER NOT NULL,
    updated_at       INTEGER NOT NULL
);
CREATE INDEX drafts_user ON drafts(user_id, status, updated_at DESC);
CREATE UNIQUE INDEX drafts_one_waiting ON drafts(email_id) WHERE status = 'draft';

-- Files uploaded for a reply or a new mail before it is sent. Sending copies them to
-- the sent mail; `sent_at` marks an upload that went out.
CREATE TABLE draft_uploads (
    id           INTEGER PRIMARY KEY,
    tenant_id    INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id      INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    filename     TEXT NOT NULL,
    content_type TEXT NOT NULL,
    size         INTEGER NOT NULL,
    content      BLOB NOT NULL,
    sent_at      INTEGER,
    created_at   INTEGER NOT NULL
);
CREATE INDEX draft_uploads_user ON draft_uploads(user_id);
