#pragma once

#include <QNetworkInformation>
#include <QObject>
#include <QPointer>
#include <QString>

namespace velko {

class LanguageManager;

// Whether the machine has a network, for the offline banner. Only a network that is
// plainly gone counts as offline; an unknown state, or a system without a reachability
// backend, counts as online, so the banner never shows on a mere guess.
class Connectivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool online READ isOnline NOTIFY onlineChanged)
    // "Forbindelse mistet — Tjek din internetforbindelse og prøv igen." in the language.
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY bannerTextChanged)

public:
    enum class Source { System, Manual };

    // With Source::System the desktop's reachability is followed; Source::Manual waits for
    // setReachability() (tests).
    explicit Connectivity(LanguageManager *language = nullptr, Source source = Source::System,
                          QObject *parent = nullptr);

    [[nodiscard]] bool isOnline() const { return m_online; }
    [[nodiscard]] QString bannerText() const;

    [[nodiscard]] static bool isOnline(QNetworkInformation::Reachability reachability)
    {
        return reachability != QNetworkInformation::Reachability::Disconnected;
    }
    void setReachability(QNetworkInformation::Reachability reachability);

Q_SIGNALS:
    void onlineChanged();
    void bannerTextChanged();

private:
    QPointer<LanguageManager> m_language;
    bool m_online = true;
};

} // namespace velko
