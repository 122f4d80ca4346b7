#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

#include "inboxmodel.h"
#include "listemail.h"

namespace velko {

// The rows the inbox shows for its threads: a row per thread (keyed by the thread, else the
// mail) and, under an open thread, a row per other member; each with its day label and the
// meeting badge, tone and time. `text` gives the inbox's texts by key.
[[nodiscard]] QList<InboxRow> buildInboxRows(const QList<mail::ThreadRow> &threads, const QDateTime &now,
                                             const QString &language,
                                             const std::function<QString(const QString &)> &text);

} // namespace velko
