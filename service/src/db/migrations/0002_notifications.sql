-- In-app notifications and the devices that receive push messages.

CREATE TABLE notifications (
    id                INTEGER PRIMARY KEY,
    tenant_id         INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id           INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    notification_type TEXT NOT NULL,
    title             TEXT NOT NULL,
    body              TEXT NOT NULL DEFAULT '',
    data              TEXT NOT NULL DEFAULT '{}',
    created_at        INTEGER NOT NULL,
    read_at           INTEGER
);
CREATE INDEX notifications_user_time ON notifications(user_id, created_at DESC, id DESC);
CREATE INDEX notifications_user_unread ON notifications(user_id) WHERE read_at IS NULL;

CREATE TABLE push_tokens (
    id              INTEGER PRIMARY KEY,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    expo_push_token TEXT NOT NULL,
    platform        TEXT,
    device_name     TEXT,
    created_at      INTEGER NOT NULL,
    UNIQUE (user_id, expo_push_token)
);
