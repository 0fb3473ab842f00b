#pragma once

#include <QString>

// An airport as the lookup database names it. A name the database leaves empty is the empty
// text, never null.
struct AirportNames {
    QString name;
    QString city;
    QString country;

    // What a route shows for an airport the database does not know.
    [[nodiscard]] static AirportNames unknown()
    {
        const QString notAvailable = QStringLiteral("N/A");
        return { notAvailable, notAvailable, notAvailable };
    }
    // "name, city, country", as the route texts show an airport.
    [[nodiscard]] QString fullName() const
    {
        return name + QStringLiteral(", ") + city + QStringLiteral(", ") + country;
    }
    bool operator==(const AirportNames&) const = default;
};

// One airport of a route: the code as the route writes it, and its names, each "N/A" when the
// lookup database does not know the code.
struct RouteAirport {
    QString code;
    AirportNames names;

    bool operator==(const RouteAirport&) const = default;
};
