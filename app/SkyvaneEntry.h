#pragma once

#include "SkyvaneOptions.h"

#include <Platform/UI/OutsideRequest.h>

#include <QTextStream>

#include <optional>

namespace sv {
class Application;
class SingleInstance;
} // namespace sv

// How a run of `skyvane` meets the desktop: one window per user and data folder, to which a
// later run hands its link or shortcut, and the desktop search served while no window runs.
namespace SkyvaneEntry {

constexpr int kNoneRunningStatus = 3;

// The application's name and folders, which decide where settings live and so which instance
// this run belongs to; after the application object is made.
void useNamesAndFolders(const SkyvaneOptions& options);
// Claims the instance. When another process holds it, hands it `request` (or a plain
// activation) and returns this process's exit status; nothing when this process runs the
// application itself.
[[nodiscard]] std::optional<int> handOverToRunningInstance(
    sv::SingleInstance& instance, const std::optional<sv::OutsideRequest>& request, QTextStream& err);
// `skyvane --hand-over`: gives the request (or an activation) to a running Skyvane and returns
// 0 when it took it, 1 when it refused or did not answer, 3 when none runs.
[[nodiscard]] int handOverOnly(int& argc, char** argv, const SkyvaneOptions& options);
// Lets later runs' requests reach `application`, and takes this run's own once the event loop runs.
void serveRequests(
    sv::SingleInstance& instance, sv::Application& application, const std::optional<sv::OutsideRequest>& request);
// `skyvane --search-provider`: answers the desktop search from the stored index, without a
// window, until the application takes over or nothing asked for a minute; a chosen result goes
// to the running application, or starts one.
[[nodiscard]] int runSearchProviderService(int& argc, char** argv, const SkyvaneOptions& options);

} // namespace SkyvaneEntry
