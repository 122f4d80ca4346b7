#pragma once

// A host for tests: no window shown, no tray, no deep-link socket, and desktop facilities
// that record instead of act.

#include <QCoreApplication>

#include "app/host.h"
#include "platform/test/testplatform.h"

namespace velko::test {

inline HostOptions quietHostOptions(RecordingOpener **opener = nullptr, RecordingAppearance **appearance = nullptr)
{
    HostOptions options;
    options.showWindow = false;
    options.receiveDeepLinks = false;
    // Should something start listening after all (a browser sign-in does), never on the
    // user's own socket.
    options.deepLinkSocket = QStringLiteral("velko-test-host-%1").arg(QCoreApplication::applicationPid());
    options.createTray = false;
    auto recordingOpener = std::make_unique<RecordingOpener>();
    auto recordingAppearance = std::make_unique<RecordingAppearance>();
    if (opener)
        *opener = recordingOpener.get();
    if (appearance)
        *appearance = recordingAppearance.get();
    options.opener = std::move(recordingOpener);
    options.appearance = std::move(recordingAppearance);
    return options;
}

} // namespace velko::test
