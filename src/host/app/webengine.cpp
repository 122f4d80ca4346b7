/*
 * Decides from the effective user and two environment variables whether the web engine's sandbox
 * must go. When it must, sets the disabling variable for this process and reports that it did.
 */
#include "webengine.h"

#include <QtGlobal>

#include <unistd.h>

namespace velko {

bool webEngineNeedsNoSandbox(bool root, const QByteArray &disableSandbox, const QByteArray &chromiumFlags)
{
    if (!root)
        return false;
    return disableSandbox.isEmpty() && !chromiumFlags.contains("--no-sandbox");
}

bool prepareWebEngineSandbox()
{
    if (!webEngineNeedsNoSandbox(::geteuid() == 0, qgetenv("QTWEBENGINE_DISABLE_SANDBOX"),
                                 qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")))
        return false;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return true;
}

} // namespace velko
