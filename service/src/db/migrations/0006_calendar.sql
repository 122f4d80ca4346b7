-- The calendar the service keeps for the user's connected accounts, the booking links
-- that offer its free time to others, and the bookings made through them. Times are
-- Unix seconds (UTC); lists are JSON text.

-- A calendar beside the primary one that an account stands for (the primary calendar
-- is the account itself and has no row here).
CREATE TABLE calendars (
    id             INTEGER PRIMARY KEY,
    tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_id INTEGER NOT NULL REFERENCES integrations(id) ON DELETE CASCADE,
    calendar_id    TEXT NOT NULL,
    name           TEXT NOT NULL,
    color          TEXT,
    UNIQUE (integration_id, calendar_id)
);

-- An event written by the user, a booking or the seed. `calendar_id` is the account's
-- address for its primary calendar, else a row of `calendars`. `public_token` names the
-- event's read-only page.
CREATE TABLE calendar_events (
    id             INTEGER PRIMARY KEY,
    tenant_id      INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id        INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    integration_id INTEGER NOT NULL REFERENCES integrations(id) ON DELETE CASCADE,
    calendar_id    TEXT NOT NULL,
    title          TEXT NOT NULL,
    description    TEXT NOT NULL DEFAULT '',
    location       TEXT NOT NULL DEFAULT '',
    attendees      TEXT NOT NULL DEFAULT '[]',
    start_time     INTEGER NOT NULL,
    end_time       INTEGER NOT NULL,
    all_day        INTEGER NOT NULL DEFAULT 0,
    public_token   TEXT NOT NULL UNIQUE,
    sequence       INTEGER NOT NULL DEFAULT 0,
    created_at     INTEGER NOT NULL,
    updated_at     INTEGER NOT NULL
);
CREATE INDEX calendar_events_user_start ON calendar_events(user_id, start_time);
CREATE INDEX calendar_events_user_end ON calendar_events(user_id, end_time);

-- A public page at /book/<handle>/<slug>. One handle per user, shared by the user's links.
CREATE TABLE booking_links (
    id                      INTEGER PRIMARY KEY,
    tenant_id               INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id                 INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    handle                  TEXT NOT NULL,
    slug                    TEXT NOT NULL,
    name                    TEXT NOT NULL,
    description             TEXT NOT NULL DEFAULT '',
    duration_minutes        INTEGER NOT NULL,
    location                TEXT NOT NULL DEFAULT '',
    is_active               INTEGER NOT NULL DEFAULT 1,
    calendar_integration_id INTEGER REFERENCES integrations(id) ON DELETE SET NULL,
    created_at              INTEGER NOT NULL,
    UNIQUE (handle, slug)
);
CREATE INDEX booking_links_user ON booking_links(user_id);

-- The weekly hours a link offers, in the link owner's local time; a missing day keeps
-- the default (09:00-17:00, weekdays only). day_of_week: 0 Sunday .. 6 Saturday.
CREATE TABLE booking_availability (
    link_id     INTEGER NOT NULL REFERENCES booking_links(id) ON DELETE CASCADE,
    day_of_week INTEGER NOT NULL,
    start_time  TEXT NOT NULL,
    end_time    TEXT NOT NULL,
    is_enabled  INTEGER NOT NULL,
    PRIMARY KEY (link_id, day_of_week)
);

-- A meeting a guest booked; its calendar event holds the time.
CREATE TABLE bookings (
    id              INTEGER PRIMARY KEY,
    tenant_id       INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id         INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    link_id         INTEGER NOT NULL REFERENCES booking_links(id) ON DELETE CASCADE,
    event_id        INTEGER REFERENCES calendar_events(id) ON DELETE SET NULL,
    guest_name      TEXT NOT NULL,
    guest_email     TEXT NOT NULL,
    notes           TEXT NOT NULL DEFAULT '',
    scheduled_start INTEGER NOT NULL,
    scheduled_end   INTEGER NOT NULL,
    status          TEXT NOT NULL DEFAULT 'confirmed',
    created_at      INTEGER NOT NULL
);
CREATE INDEX bookings_link ON bookings(link_id, scheduled_start);
