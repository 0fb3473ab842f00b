#pragma once

#include <Application/TARNSettingCodes.h>
#include <Platform/UI/OutsideRequest.h>
#include <Platform/UI/Traits.h>

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of a run. The service hosts are read by ServiceConfiguration
// from the same arguments.
struct SkyvaneOptions {
    std::optional<sv::UserInterfaceIdiom> idiom;
    std::optional<MapProvider> provider;
    QString dataDirectory;
    // A link to open: the application's own schemes, or a web link.
    QString url;
    // A shortcut's type, or its last part ("OpenSearch").
    QString shortcut;
    // Serve only the desktop search, without a window.
    bool searchProvider = false;
    // Only hand the link or shortcut to a running Skyvane; never start one.
    bool handOverOnly = false;
    bool help = false;
    // Set when the arguments cannot be used; the text says why.
    QString problem;

    [[nodiscard]] static SkyvaneOptions parse(const QStringList& arguments);
    // What the link or shortcut asks of the application (of this one or of one already
    // running); nothing when neither was given. `bundleIdentifier` completes a short shortcut.
    [[nodiscard]] std::optional<sv::OutsideRequest> outsideRequest(const QString& bundleIdentifier) const;
    [[nodiscard]] static QString helpText();
};
