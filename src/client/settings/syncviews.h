#pragma once

#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <optional>

#include "syncstatus.h"

// What the synchronisation looks like on screen: the status banner, the summary card and
// the progress dialog, as plain values computed from the service's records.
namespace velko::sync {

struct BannerView
{
    bool completed = false;
    QString outcome;  // "completed_success", "completed_insufficient", "completed_failed"
    QString subPhase; // "analyzing_relationships", "creating_style", "analyzing"
    int emails = 0;
    int customers = 0;
    int deals = 0;
    QString title;
    QString text;

    [[nodiscard]] QVariantMap toMap() const;
};

// The banner for a snapshot. `emailMode`: the application shows mail only (no counts of
// customers and deals).
[[nodiscard]] BannerView bannerView(const SyncSnapshot &snapshot, QStringView language, bool emailMode);

// The summary card of a completed synchronisation: title, subtitle, four tiles (value,
// total, showTotal, kind), the industry, relationship and writing-style rows, the footer.
[[nodiscard]] QVariantMap summaryView(const QJsonObject &latest, QStringView language);

// The label of an industry id in a language; the id itself when unknown.
[[nodiscard]] QString industryLabel(const QString &id, QStringView language);

// The progress dialog.
struct ProgressInput
{
    std::optional<QJsonObject> progress;
    // The following gave up (three failed reads): `error` says why, the progress is gone.
    bool followFailed = false;
    QString error;
    // Whole seconds the dialog has been open in "queued".
    int queuedSeconds = 0;
};

// The phase as the dialog reads it: the service's, "queued" when unknown or absent.
[[nodiscard]] QString displayPhase(const std::optional<QJsonObject> &progress);
// The step each phase stands at: 0 connecting, 1 fetching, 2 processing, 3 tone profile,
// 5 for completed (past every step).
[[nodiscard]] int stepIndex(const QString &phase);
// "complete", "active", "pending" or "error" for one of the four steps.
[[nodiscard]] QString stepState(int step, const QString &phase);
inline constexpr int StillWaitingSeconds = 15;

[[nodiscard]] QVariantMap progressView(const ProgressInput &input, QStringView language);

} // namespace velko::sync
