#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqml.h>

#include <functional>
#include <memory>

#include "dealboardsettings.h"

namespace velko {

class Api;
class CacheStorage;
class ClientEvents;
class DealBoardModel;
class DealCreateForm;
class DealPanel;
class DealStore;
class LocalStore;
class Router;
class Toasts;

// The deals screen as QML sees it. Its parts:
//   DealStore          the deals and pending suggestions, cached, with local changes laid over
//   DealBoardModel     the columns and their cards, updated row by row
//   DealBoardSettings  the view, the shown stages and the board settings on this machine
//   DealPanel          the open deal: stage, won/lost/archive/delete, fields, merge, sharing
//   DealCreateForm     "Ny deal", "Mangler du deals?"
// and what ties them: search, moving cards (drag and keys), suggestions, the organization
// and the industry.
class DealsController : public QObject
{
    Q_OBJECT
    Q_PROPERTY(velko::DealBoardModel *board READ board CONSTANT)
    Q_PROPERTY(velko::DealPanel *panel READ panel CONSTANT)
    Q_PROPERTY(velko::DealCreateForm *form READ form CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY stateChanged)
    Q_PROPERTY(bool simpleView READ simpleView WRITE setSimpleView NOTIFY viewChanged)
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY viewChanged)
    Q_PROPERTY(QVariantList stageOptions READ stageOptions NOTIFY viewChanged)
    Q_PROPERTY(int shown READ shown NOTIFY viewChanged)
    Q_PROPERTY(int total READ total NOTIFY viewChanged)
    Q_PROPERTY(QString focusId READ focusId NOTIFY focusChanged)
    Q_PROPERTY(QString organizationId READ organizationId NOTIFY organizationChanged)
    Q_PROPERTY(QString industry READ industry NOTIFY industryChanged)
    Q_PROPERTY(QVariantMap boardSettings READ boardSettings NOTIFY settingsChanged)

public:
    struct Deps
    {
        Api *api = nullptr;
        CacheStorage *cache = nullptr;
        LocalStore *plain = nullptr;
        Toasts *toasts = nullptr;
        Router *router = nullptr;
        ClientEvents *events = nullptr;
        std::function<QString()> language;
        std::function<QDateTime()> now;
    };
    explicit DealsController(Deps deps, QObject *parent = nullptr);
    ~DealsController() override;

    [[nodiscard]] DealBoardModel *board() const { return m_board.get(); }
    [[nodiscard]] DealPanel *panel() const { return m_panel.get(); }
    [[nodiscard]] DealCreateForm *form() const { return m_form.get(); }
    [[nodiscard]] DealStore &store() const { return *m_store; }
    [[nodiscard]] const Deps &deps() const { return m_deps; }
    [[nodiscard]] const DealBoardSettings &settings() const { return m_settings; }
    [[nodiscard]] bool loading() const;
    [[nodiscard]] bool failed() const;
    [[nodiscard]] bool simpleView() const { return m_settings.simple(); }
    void setSimpleView(bool simple);
    [[nodiscard]] QString searchText() const { return m_search; }
    void setSearchText(const QString &text);
    [[nodiscard]] QVariantList stageOptions() const;
    [[nodiscard]] int shown() const;
    [[nodiscard]] int total() const;
    [[nodiscard]] QString focusId() const { return m_focusId; }
    [[nodiscard]] QString organizationId() const { return m_organizationId; }
    [[nodiscard]] QString industry() const { return m_industry; }
    [[nodiscard]] QVariantMap boardSettings() const;

    // The screen opened: the settings, the cached board, then the loads.
    Q_INVOKABLE void enter();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void retry();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void setStageVisible(const QString &stage, bool visible);
    // A card dropped on a column; answers whether it moves.
    Q_INVOKABLE bool moveTo(const QString &id, const QString &columnKey);
    // A focused card moved one column left (-1) or right (+1).
    Q_INVOKABLE bool moveByStep(const QString &id, int step);
    Q_INVOKABLE void acceptSuggestion(const QString &dealId);
    Q_INVOKABLE void rejectSuggestion(const QString &dealId);
    Q_INVOKABLE void openDeal(const QString &id);
    // The board is not part of the mail-only mode.
    Q_INVOKABLE void goHome();
    Q_INVOKABLE [[nodiscard]] QString stageLabel(const QString &stage) const;
    Q_INVOKABLE [[nodiscard]] QString text(const QString &key) const;
    // Board settings, stored at once.
    Q_INVOKABLE void setStageProbability(const QString &stage, const QString &text);
    Q_INVOKABLE void setAiAutomation(bool on);
    Q_INVOKABLE void setAiAutoUpdate(bool on);
    Q_INVOKABLE void setCurrency(const QString &currency);
    Q_INVOKABLE void setIndustry(const QString &category);
    // Texts follow a new language.
    Q_INVOKABLE void relayout();
    void forget();
    [[nodiscard]] QString language() const;

Q_SIGNALS:
    void stateChanged();
    void viewChanged();
    void focusChanged();
    void organizationChanged();
    void industryChanged();
    void settingsChanged();

private:
    QCoro::Task<> runMove(QString id, QString from, QString to, QString columnLabel);
    QCoro::Task<> runSuggestion(QString dealId, QString suggestionId, bool accept);
    QCoro::Task<> loadSurroundings();
    QCoro::Task<> saveIndustry(QString category);
    void rebuild();
    void openRequested();
    [[nodiscard]] QDateTime now() const;

    Deps m_deps;
    DealBoardSettings m_settings;
    std::unique_ptr<DealStore> m_store;
    std::unique_ptr<DealBoardModel> m_board;
    std::unique_ptr<DealPanel> m_panel;
    std::unique_ptr<DealCreateForm> m_form;
    QString m_search;
    QString m_focusId;
    QString m_openId; // from the address, opened once the list has it
    QString m_organizationId;
    QString m_industry;
    bool m_active = false;
};

} // namespace velko
