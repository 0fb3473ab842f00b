#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace sv {

// Carries the views of a table or collection from where they were before a batch of updates
// to where it put them: views that stay glide, views that came fade or slide in, and views
// that went (ghosts) fade or slide out and are then handed back to their owner. It runs only
// while it moves; finishing it early puts everything at its end at once.
class UpdateAnimation : public QObject {
    Q_OBJECT
public:
    struct Item {
        QPointer<QWidget> view;
        QRect from;
        QRect to;
        double fromAlpha = 1.0;
        double toAlpha = 1.0;
        bool ghost = false;

        // A view that went: it fades from where it stands, unless told where else to go.
        [[nodiscard]] static Item ghostOf(QWidget* view);
    };
    using Retire = std::function<void(QWidget* ghost)>;

    // Where the views of a list stood before a batch of updates, to carry each from there to
    // where the batch put it.
    class Origins {
    public:
        void remember(QWidget* view) { m_frames[view] = view->geometry(); }
        // The glide of a view shown after the batch, or nothing when it stands where it stood.
        // A view that is new comes in where it stands, see-through, unless `appear` sets where
        // it comes from (`from`, `fromAlpha`).
        [[nodiscard]] std::optional<Item> glideOf(QWidget* view, const std::function<void(Item& item)>& appear) const;

    private:
        std::map<QWidget*, QRect> m_frames;
    };

    UpdateAnimation(std::vector<Item> items, int milliseconds, Retire retire, QObject* parent = nullptr);
    ~UpdateAnimation() override;

    void start();
    // Jumps to the end; safe to call more than once.
    void finish();
    [[nodiscard]] bool isFinished() const { return m_finished; }

signals:
    void finished();

private:
    void apply(double progress);

    std::vector<Item> m_items;
    Retire m_retire;
    QVariantAnimation* m_animation = nullptr;
    bool m_finished = false;
};

} // namespace sv
