#pragma once

#include <DataManagers/AirportRecords.h>
#include <Platform/UI/ScrollView.h>

#include <QList>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QLabel;
class TARNRouteProgressInternalView;

// What the drawing view reads of the route strip.
class TARNRouteProgressViewDelegate {
public:
    virtual ~TARNRouteProgressViewDelegate() = default;
    [[nodiscard]] virtual QList<RouteAirport> airportData() const = 0;
    [[nodiscard]] virtual bool showProgress() const = 0;
    [[nodiscard]] virtual bool showDistances() const = 0;
    [[nodiscard]] virtual bool showTerminals() const = 0;
    [[nodiscard]] virtual float progress() const = 0;
    [[nodiscard]] virtual int currentHop() const = 0;
    [[nodiscard]] virtual int totalHops() const = 0;
};

// A route of several legs as a strip: a dot for each airport joined by bars, the airports'
// names above, optional terminal lines, an optional progress fill with a marker on the current
// leg, and optional distances. Longer routes page sideways one leg a page, and the airport names
// slide to stay readable at the page's edges.
class TARNRouteProgressView : public QWidget, public sv::ScrollViewDelegate, public TARNRouteProgressViewDelegate {
    Q_OBJECT
public:
    static constexpr int kSideInset = 22;

    explicit TARNRouteProgressView(QWidget* parent = nullptr);
    ~TARNRouteProgressView() override;

    // Fewer than two airports become two "N/A" airports. Only the first call builds the labels;
    // later ones only lay out again.
    void setAirportData(const QList<RouteAirport>& airportData);
    void setProgressData(const QVariantMap& data);
    void setArrTermDepTerm(const QString& arrivalTerminal, const QString& departureTerminal);

    [[nodiscard]] QList<RouteAirport> airportData() const override { return m_airportData; }
    [[nodiscard]] bool showProgress() const override { return m_showProgress; }
    [[nodiscard]] bool showDistances() const override { return m_showDistances; }
    [[nodiscard]] bool showTerminals() const override { return m_showTerminals; }
    [[nodiscard]] float progress() const override { return m_progress; }
    [[nodiscard]] int currentHop() const override { return m_currentHop; }
    [[nodiscard]] int totalHops() const override { return m_totalHops; }
    void setShowProgress(bool show) { m_showProgress = show; }
    void setShowFullAirportNames(bool show) { m_showFullAirportNames = show; }
    void setShowAirportNameUnderTitle(bool show) { m_showAirportNameUnderTitle = show; }
    void setShowTerminals(bool show) { m_showTerminals = show; }
    void setShowDistances(bool show) { m_showDistances = show; }
    void setProgress(float progress) { m_progress = progress; }
    void setCurrentHop(int hop) { m_currentHop = hop; }

    // The labels lie in the strip's content, whose coordinates start at the first page:
    // `contentGeometry` gives a label's frame there.
    [[nodiscard]] static QRect contentGeometry(const QWidget* view);
    [[nodiscard]] QList<QLabel*> airportLabels() const;
    [[nodiscard]] QList<QLabel*> terminalLabels() const;
    [[nodiscard]] sv::ScrollView* scrollView() const { return m_scrollView; }
    [[nodiscard]] TARNRouteProgressInternalView* drawingView() const { return m_drawingView; }

    void performLayout();
    void scrollViewDidScroll(sv::ScrollView& scrollView) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLabels();
    // Places the label at `index` of its row; its neighbours in the row decide how wide it may be.
    void placeLabel(const QList<QPointer<QLabel>>& labels, int index, const QFont& font, int y, double offset);
    static void setContentGeometry(QWidget* view, const QRect& rect);
    void followContentOffset();

    QList<RouteAirport> m_airportData;
    bool m_hasAirportData = false;
    float m_progress = 0;
    float m_totalDistance = 0;
    float m_currentDistance = 0;
    int m_totalHops = 0;
    int m_currentHop = 0;
    bool m_showProgress = true;
    bool m_showFullAirportNames = true;
    bool m_showAirportNameUnderTitle = false;
    bool m_showTerminals = false;
    bool m_showDistances = false;
    bool m_hasScrolledToLatestHop = false;
    int m_lastContentOffset = 0;

    sv::ScrollView* m_scrollView = nullptr;
    // Above the scroll view, the whole strip: the content, moved by the scroll view's offset.
    QWidget* m_contentLayer = nullptr;
    QWidget* m_content = nullptr;
    TARNRouteProgressInternalView* m_drawingView = nullptr;
    QLabel* m_distanceTravelledLabel = nullptr;
    QLabel* m_totalDistanceLabel = nullptr;
    QList<QPointer<QLabel>> m_airportLabels;
    QList<QPointer<QLabel>> m_terminalLabels;
};

// Draws the dots, bars and marker of the route strip from its delegate.
class TARNRouteProgressInternalView : public QWidget {
    Q_OBJECT
public:
    explicit TARNRouteProgressInternalView(QWidget* parent = nullptr);
    void setDelegate(const TARNRouteProgressViewDelegate* delegate) { m_delegate = delegate; }

    // One drawn piece, for tests and for the painting itself.
    struct Piece {
        enum class Kind { ActiveDot, InactiveDot, InactiveBar, ActiveBar, Marker };
        Kind kind;
        QRectF rect;
    };
    [[nodiscard]] QList<Piece> pieces() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TARNRouteProgressViewDelegate* m_delegate = nullptr;
};
