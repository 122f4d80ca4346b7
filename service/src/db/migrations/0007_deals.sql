-- The deals pipeline: deals carry what the board and the deal panel show, stages
-- are the seven pipeline ids, and mail, signals and stage suggestions hang on a
-- deal. Organizations group tenants so a deal can be shared with colleagues.
-- Times are Unix seconds; `expected_close_date` is a date text as the user gave it.

-- An organization and its member accounts (one row per tenant; role owner, admin, member).
CREATE TABLE organizations (
    id         INTEGER PRIMARY KEY,
    name       TEXT NOT NULL,
    settings   TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL
);
CREATE TABLE organization_members (
    organization_id INTEGER NOT NULL REFERENCES organizations(id) ON DELETE CASCADE,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    role            TEXT NOT NULL DEFAULT 'member',
    joined_at       INTEGER NOT NULL,
    PRIMARY KEY (organization_id, user_id)
);
-- An account belongs to one organization at most.
CREATE UNIQUE INDEX organization_members_user ON organization_members(user_id);

-- probability: 0-100 as the user or the stage table set it; win_score: the analysis'
-- 0-100 as of last_analyzed_at; health_score: 0-100. priority: high, medium, low.
ALTER TABLE deals ADD COLUMN description TEXT NOT NULL DEFAULT '';
ALTER TABLE deals ADD COLUMN priority TEXT NOT NULL DEFAULT 'medium';
ALTER TABLE deals ADD COLUMN probability INTEGER;
ALTER TABLE deals ADD COLUMN probability_manually_set INTEGER NOT NULL DEFAULT 0;
ALTER TABLE deals ADD COLUMN win_score REAL;
ALTER TABLE deals ADD COLUMN last_analyzed_at INTEGER;
ALTER TABLE deals ADD COLUMN health_score INTEGER;
ALTER TABLE deals ADD COLUMN customer_id INTEGER REFERENCES contacts(id) ON DELETE SET NULL;
ALTER TABLE deals ADD COLUMN archived_at INTEGER;
ALTER TABLE deals ADD COLUMN organization_id INTEGER REFERENCES organizations(id) ON DELETE SET NULL;
ALTER TABLE deals ADD COLUMN expected_close_date TEXT;

-- Rows from before the pipeline named their stage in English (or not at all).
UPDATE deals SET stage = CASE lower(trim(stage))
    WHEN 'kontakt' THEN 'kontakt' WHEN 'forhandling' THEN 'forhandling' WHEN 'aftale' THEN 'aftale'
    WHEN 'betaling' THEN 'betaling' WHEN 'aktiv' THEN 'aktiv' WHEN 'afsluttet' THEN 'afsluttet'
    WHEN 'tabt' THEN 'tabt'
    WHEN 'proposal' THEN 'forhandling' WHEN 'negotiation' THEN 'forhandling'
    WHEN 'agreement' THEN 'aftale' WHEN 'contract' THEN 'aftale'
    WHEN 'invoiced' THEN 'betaling' WHEN 'payment' THEN 'betaling'
    WHEN 'active' THEN 'aktiv' WHEN 'in_progress' THEN 'aktiv'
    WHEN 'won' THEN 'afsluttet' WHEN 'closed_won' THEN 'afsluttet' WHEN 'completed' THEN 'afsluttet'
    WHEN 'lost' THEN 'tabt' WHEN 'closed_lost' THEN 'tabt'
    ELSE 'kontakt' END;
UPDATE deals SET probability = CASE stage
    WHEN 'kontakt' THEN 20 WHEN 'forhandling' THEN 50 WHEN 'aftale' THEN 80 WHEN 'betaling' THEN 95
    WHEN 'aktiv' THEN 90 WHEN 'afsluttet' THEN 100 ELSE 0 END
WHERE probability IS NULL;
UPDATE deals SET updated_at = created_at WHERE updated_at IS NULL;
UPDATE deals SET customer_id = (SELECT c.id FROM contacts c WHERE c.user_id = deals.user_id
                                                          AND c.email = lower(deals.customer_email))
WHERE customer_email IS NOT NULL;
CREATE INDEX deals_user_stage ON deals(user_id, archived_at, stage);
CREATE INDEX deals_customer_email ON deals(user_id, customer_email COLLATE NOCASE);
CREATE INDEX deals_email ON deals(email_id) WHERE email_id IS NOT NULL;
CREATE INDEX deals_organization ON deals(organization_id) WHERE organization_id IS NOT NULL;

-- The mail that belongs to a deal; the deal's own mail (email_id) is one of them.
CREATE TABLE deal_emails (
    deal_id   INTEGER NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
    email_id  INTEGER NOT NULL REFERENCES emails(id) ON DELETE CASCADE,
    tenant_id INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id   INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    linked_at INTEGER NOT NULL,
    PRIMARY KEY (deal_id, email_id)
) WITHOUT ROWID;
CREATE INDEX deal_emails_email ON deal_emails(email_id);
INSERT OR IGNORE INTO deal_emails (deal_id, email_id, tenant_id, user_id, linked_at)
SELECT id, email_id, tenant_id, user_id, created_at FROM deals WHERE email_id IS NOT NULL;

-- What the service noticed about a deal in its mail (buying signals, risks).
CREATE TABLE deal_signals (
    id          INTEGER PRIMARY KEY,
    tenant_id   INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id     INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    deal_id     INTEGER NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
    email_id    INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    signal_type TEXT NOT NULL,
    title       TEXT NOT NULL,
    detail      TEXT NOT NULL DEFAULT '',
    created_at  INTEGER NOT NULL
);
CREATE INDEX deal_signals_deal ON deal_signals(deal_id, created_at DESC);

-- A stage the service proposes for a deal because of a mail; status pending,
-- accepted or rejected.
CREATE TABLE deal_stage_suggestions (
    id              INTEGER PRIMARY KEY,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    deal_id         INTEGER NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
    email_id        INTEGER REFERENCES emails(id) ON DELETE SET NULL,
    current_stage   TEXT NOT NULL,
    suggested_stage TEXT NOT NULL,
    reason          TEXT NOT NULL DEFAULT '',
    confidence      REAL NOT NULL DEFAULT 0.8,
    status          TEXT NOT NULL DEFAULT 'pending',
    created_at      INTEGER NOT NULL,
    resolved_at     INTEGER
);
CREATE INDEX deal_stage_suggestions_user ON deal_stage_suggestions(user_id, status, created_at);
CREATE INDEX deal_stage_suggestions_deal ON deal_stage_suggestions(deal_id);

-- The stage changes and other events of a deal, newest first in its history.
CREATE TABLE deal_events (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    deal_id    INTEGER NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
    event_type TEXT NOT NULL,   -- stage_change, merged, created
    from_stage TEXT,
    to_stage   TEXT,
    detail     TEXT NOT NULL DEFAULT '',
    created_at INTEGER NOT NULL
);
CREATE INDEX deal_events_deal ON deal_events(deal_id, created_at DESC);
