#pragma once

#include <QString>
#include <QStringList>

#include <optional>

struct SkyvaneOptions;

// Why the application cannot start, in a sentence for the user, and the exit status it ends with.
struct StartupProblem {
    QString message;
    int exitStatus = 1;
};

// What main() does between reading the command line and launching: the settings that must be
// in place before anything else runs, and telling the user when the start cannot go on. A
// desktop launch has no terminal, so a problem is shown in a dialog as well as on stderr.
namespace SkyvaneStartup {

// Uses the data folder of the options (or the desktop's) and checks that it can hold the
// application's data, before anything is kept there.
[[nodiscard]] std::optional<StartupProblem> dataFolderProblem(const SkyvaneOptions& options);

// The data folder as above, then the service, base-map and location configuration, the idiom
// and this run's map provider. Needs the QApplication. A folder that cannot hold the
// application's data or a configuration that cannot be used stops the start.
[[nodiscard]] std::optional<StartupProblem> prepare(const SkyvaneOptions& options, const QStringList& arguments);

// Whether the read-only resources the application ships with are all there and sound: the
// metadata files, atlases, shaders, the base map and the lookup database. A damaged
// installation is named in one sentence; nothing is written anywhere.
[[nodiscard]] std::optional<StartupProblem> bundleProblem();

// Whether dialogs reach anyone: not on the "offscreen" or "minimal" platforms, where nobody
// could see or close them.
[[nodiscard]] bool dialogsAreSeen();

// Writes "skyvane: <message>" to stderr and, when `dialog` is set, shows the message in a
// dialog; returns once the dialog is closed.
void reportProblem(const QString& message, bool dialog = dialogsAreSeen());

} // namespace SkyvaneStartup
