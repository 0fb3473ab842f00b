#pragma once

#include <Platform/UI/Traits.h>

#include <QString>
#include <QStringList>

#include <optional>

// What the command line asks of a run. The service hosts are read by ServiceConfiguration
// from the same arguments.
struct SkyvaneOptions {
    std::optional<sv::UserInterfaceIdiom> idiom;
    std::optional<qint64> provider;
    QString dataDirectory;
    bool help = false;
    // Set when the arguments cannot be used; the text says why.
    QString problem;

    [[nodiscard]] static SkyvaneOptions parse(const QStringList& arguments);
    [[nodiscard]] static QString helpText();
};
