#pragma once

#include <QByteArray>

namespace velko {

// The web engine of the mail view refuses to start as root with its sandbox and takes the
// whole application down with it. Started as root (as in many containers), it runs without
// the sandbox instead; an explicit choice in the environment is left alone.
[[nodiscard]] bool webEngineNeedsNoSandbox(bool root, const QByteArray &disableSandbox, const QByteArray &chromiumFlags);

// Applies the rule to this process before the engine is initialised; answers whether the
// sandbox was turned off here (for one log line once the log is up).
bool prepareWebEngineSandbox();

} // namespace velko
