/*
 * Holds the app mode for QML: the mode, loading and changing flags, and the last error. showCRM,
 * showDeals and showCustomers all read showFull. hasChosenMode and isReady depend on the mode
 * being non-empty, so isReady stays false until a mode is set and loading has ended. The store and
 * the service come in through PreferencesContext; the email-mode callback comes through
 * setOnEmailMode.
 */
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "../apiresult.h"
#include "preferencescontext.h"

namespace velko {

// "email" (mail only) or "full" (with deals and customers); empty until known.
class AppModeManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool isChangingMode READ isChangingMode NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    Q_PROPERTY(bool hasChosenMode READ hasChosenMode NOTIFY modeChanged)
    Q_PROPERTY(bool showCRM READ showFull NOTIFY modeChanged)
    Q_PROPERTY(bool showDeals READ showFull NOTIFY modeChanged)
    Q_PROPERTY(bool showCustomers READ showFull NOTIFY modeChanged)
    Q_PROPERTY(bool isReady READ isReady NOTIFY stateChanged)
public:
    explicit AppModeManager(PreferencesContext context, QObject *parent = nullptr);

    [[nodiscard]] QString mode() const { return m_mode; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isChangingMode() const { return m_changing; }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool hasChosenMode() const { return !m_mode.isEmpty(); }
    [[nodiscard]] bool showFull() const { return m_mode == QLatin1String("full"); }
    [[nodiscard]] bool isReady() const { return !m_loading && hasChosenMode(); }

    [[nodiscard]] static bool isValid(const QString &mode)
    {
        // The only accepted modes; load and setMode ignore any other string.
        return mode == QLatin1String("email") || mode == QLatin1String("full");
    }

    // Called when the mode becomes "email": deal analyses are not shown there.
    void setOnEmailMode(std::function<void()> clearDealAnalyses) { m_clearDealAnalyses = std::move(clearDealAnalyses); }

    QCoro::Task<> load();
    // Ignored (answers success without change) while another change runs.
    QCoro::Task<ApiResult> setMode(QString mode);
    // The task and its ApiResult are discarded, so a failure shows to QML only through error.
    Q_INVOKABLE void changeMode(const QString &mode) { setMode(mode); }

Q_SIGNALS:
    void modeChanged();
    void stateChanged();

private:
    void adopt(const QString &mode);

    // Any of its pointers may be null; each use checks first.
    PreferencesContext m_context;
    QString m_mode;
    bool m_loading = false;
    bool m_changing = false;
    QString m_error;
    // Empty unless set; adopt skips it then.
    std::function<void()> m_clearDealAnalyses;
};

} // namespace velko
