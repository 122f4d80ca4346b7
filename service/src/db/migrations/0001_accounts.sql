-- Tenants, their users and everything that signs a user in.
-- Times are Unix seconds (UTC). Every row owned by an account carries tenant_id.

CREATE TABLE tenants (
    id                        INTEGER PRIMARY KEY,
    name                      TEXT NOT NULL,
    company_name              TEXT,
    industry_category         TEXT,
    industry_detection_source TEXT,
    created_at                INTEGER NOT NULL
);

CREATE TABLE users (
    id                INTEGER PRIMARY KEY,
    tenant_id         INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    email             TEXT NOT NULL UNIQUE,   -- stored trimmed and lower-cased
    name              TEXT NOT NULL,
    password_hash     TEXT,                   -- NULL for accounts made through a sign-in provider
    language          TEXT NOT NULL DEFAULT 'da',
    terms_version     TEXT,
    terms_accepted_at INTEGER,
    created_at        INTEGER NOT NULL
);
CREATE INDEX users_tenant ON users(tenant_id);

-- One row per issued token pair. A refresh rotates into a new row of the same
-- family; presenting a rotated refresh token again revokes the whole family.
CREATE TABLE sessions (
    id                 INTEGER PRIMARY KEY,
    tenant_id          INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id            INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    family_id          INTEGER NOT NULL,
    access_hash        TEXT NOT NULL UNIQUE,
    access_expires_at  INTEGER NOT NULL,
    refresh_hash       TEXT NOT NULL UNIQUE,
    refresh_expires_at INTEGER NOT NULL,
    rotated_at         INTEGER,
    revoked_at         INTEGER,
    created_at         INTEGER NOT NULL
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE INDEX sessions_family ON sessions(family_id);

CREATE TABLE password_resets (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    token_hash TEXT NOT NULL UNIQUE,
    expires_at INTEGER NOT NULL,
    used_at    INTEGER,
    created_at INTEGER NOT NULL
);

-- Mail the service would send. There is no mail server: tests and developers read
-- it from here (or through the test routes).
CREATE TABLE outbox (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER REFERENCES users(id) ON DELETE CASCADE,
    kind       TEXT NOT NULL,
    recipient  TEXT NOT NULL,
    subject    TEXT NOT NULL,
    body       TEXT NOT NULL,
    created_at INTEGER NOT NULL
);
CREATE INDEX outbox_recipient ON outbox(recipient);

CREATE TABLE auth_providers (
    id               INTEGER PRIMARY KEY,
    tenant_id        INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id          INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    provider         TEXT NOT NULL,
    provider_user_id TEXT NOT NULL,
    email            TEXT,
    created_at       INTEGER NOT NULL,
    UNIQUE (provider, provider_user_id),
    UNIQUE (user_id, provider)
);

-- Pending browser sign-ins: the consent page must present a state it was given.
CREATE TABLE oauth_states (
    id          INTEGER PRIMARY KEY,
    state_hash  TEXT NOT NULL UNIQUE,
    provider    TEXT NOT NULL,
    flow        TEXT NOT NULL,
    platform    TEXT,
    expires_at  INTEGER NOT NULL,
    consumed_at INTEGER
);

-- Small per-user settings records (preferences, onboarding, tool switches...), one
-- JSON object per kind; their fields and defaults are defined in the routes.
CREATE TABLE user_settings (
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    kind       TEXT NOT NULL,
    value      TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (user_id, kind)
);
