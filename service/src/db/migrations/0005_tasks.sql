-- The tasks screen: tasks carry their category, tags, archive mark and the mail they
-- came from; deal activities; the user's task-extraction rules; the e-mail
-- assistant whose configuration holds the extraction switch. Times are Unix seconds.

-- status: suggested (extracted, not yet taken on), pending, completed, and for
-- suggestions set aside rejected or ignored (never listed). A completed task counts
-- as archived 14 days after completion; `archived_at` archives one at once.
ALTER TABLE tasks ADD COLUMN category TEXT;
ALTER TABLE tasks ADD COLUMN tags TEXT NOT NULL DEFAULT '[]';
ALTER TABLE tasks ADD COLUMN archived_at INTEGER;
ALTER TABLE tasks ADD COLUMN source_email_subject TEXT;
ALTER TABLE tasks ADD COLUMN source_email_from TEXT;
ALTER TABLE tasks ADD COLUMN updated_at INTEGER;
CREATE INDEX tasks_user_due ON tasks(user_id, due_date);
CREATE INDEX tasks_email ON tasks(email_id) WHERE email_id IS NOT NULL;

-- A task the service read out of a mail used to be a suggestion beside the mail, and
-- accepting it copied it into tasks. It is one record now: the open suggestions move
-- into tasks (as "suggested"), and the synchronisation findings that named them
-- name the task instead. Answered suggestions already have their task or none.
CREATE TEMP TABLE moved_base AS SELECT COALESCE(MAX(id), 0) AS base FROM tasks;
INSERT INTO tasks (id, tenant_id, user_id, email_id, integration_id, title, description, due_date, priority,
                   status, source, created_at, source_email_subject, source_email_from, updated_at)
SELECT (SELECT base FROM moved_base) + s.id, s.tenant_id, s.user_id, s.email_id, e.integration_id,
       substr(COALESCE(json_extract(s.data, '$.task_description'), 'Opgave'), 1, 200),
       COALESCE(json_extract(s.data, '$.task_description'), ''),
       NULLIF(json_extract(s.data, '$.due_date'), ''),
       COALESCE(json_extract(s.data, '$.priority'), 'medium'),
       CASE s.status WHEN 'pending' THEN 'suggested' ELSE s.status END,
       'email', s.created_at, e.subject, e.from_email, s.created_at
FROM email_suggestions s JOIN emails e ON e.id = s.email_id
WHERE s.kind = 'task' AND s.status IN ('pending', 'ignored') AND json_valid(s.data);
UPDATE sync_entities
SET details = json_set(json_remove(details, '$.suggestion_id'), '$.task_id',
                       CAST((SELECT base FROM moved_base) + CAST(json_extract(details, '$.suggestion_id') AS INTEGER)
                            AS TEXT))
WHERE entity_type = 'task' AND json_valid(details) AND json_extract(details, '$.suggestion_id') IS NOT NULL
  AND EXISTS (SELECT 1 FROM tasks t WHERE t.id = (SELECT base FROM moved_base)
                                               + CAST(json_extract(details, '$.suggestion_id') AS INTEGER));
-- A finding whose suggestion was answered names nothing any more.
UPDATE sync_entities SET details = json_remove(details, '$.suggestion_id')
WHERE entity_type = 'task' AND json_valid(details);
DELETE FROM email_suggestions WHERE kind = 'task';
DROP TABLE moved_base;

-- Demo deals are plain rows for now; the deals screen adds what it needs.
ALTER TABLE deals ADD COLUMN updated_at INTEGER;

-- Calls, meetings, deadlines and follow-ups planned on a deal.
-- activity_type: call, meeting, task, deadline, followup; status: pending, completed.
CREATE TABLE deal_activities (
    id            INTEGER PRIMARY KEY,
    tenant_id     INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id       INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    deal_id       INTEGER NOT NULL REFERENCES deals(id) ON DELETE CASCADE,
    title         TEXT NOT NULL,
    description   TEXT NOT NULL DEFAULT '',
    activity_type TEXT NOT NULL DEFAULT 'task',
    due_date      TEXT,
    status        TEXT NOT NULL DEFAULT 'pending',
    completed_at  INTEGER,
    created_at    INTEGER NOT NULL,
    updated_at    INTEGER NOT NULL
);
CREATE INDEX deal_activities_user ON deal_activities(user_id, status, due_date);
CREATE INDEX deal_activities_deal ON deal_activities(deal_id);

-- How extracted tasks are prioritised and tagged. rule_type: sender, keyword,
-- category, subject_pattern; rule_config holds the one field of its type.
CREATE TABLE task_extraction_rules (
    id                INTEGER PRIMARY KEY,
    tenant_id         INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id           INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    rule_name         TEXT NOT NULL,
    rule_type         TEXT NOT NULL,
    rule_config       TEXT NOT NULL DEFAULT '{}',
    priority_override TEXT,
    auto_tag          TEXT,
    enabled           INTEGER NOT NULL DEFAULT 1,
    created_at        INTEGER NOT NULL,
    updated_at        INTEGER NOT NULL
);
CREATE INDEX task_extraction_rules_user ON task_extraction_rules(user_id, id);

-- The user's AI agents. Each user has at most one e-mail assistant (agent_type
-- "vevavuzure"); its config switches its abilities, e.g. task_extraction.enabled.
CREATE TABLE agents (
    id         INTEGER PRIMARY KEY,
    tenant_id  INTEGER NOT NULL REFERENCES tenants(id) ON DELETE CASCADE,
    user_id    INTEGER NOT NULL REFERENCES users(id) ON DELETE CASCADE,
    name       TEXT NOT NULL,
    agent_type TEXT NOT NULL,
    config     TEXT NOT NULL DEFAULT '{}',
    llm_config TEXT NOT NULL DEFAULT '{}',
    created_at INTEGER NOT NULL,
    updated_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX agents_one_assistant ON agents(user_id) WHERE agent_type = 'vevavuzure';
