// The dynamics engine stepping 20 boxes that fall into a box of boundaries and pile up, touching
// each other and the walls: the time of one 1/120 s step while they move, and once they rest.

#include <Platform/UI/DynamicAnimator.h>

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
class Box : public sv::DynamicItem {
public:
    Box(QPointF centre, QSizeF size)
        : m_centre(centre)
        , m_size(size)
    {
    }
    QPointF center() const override { return m_centre; }
    void setCenter(QPointF centre) override { m_centre = centre; }
    QSizeF size() const override { return m_size; }
    double angle() const override { return m_angle; }
    void setAngle(double angle) override { m_angle = angle; }

private:
    QPointF m_centre;
    QSizeF m_size;
    double m_angle = 0;
};

struct Scene {
    explicit Scene(int count, bool rotate)
        : animator(QRectF(0, 0, 400, 600))
    {
        for (int i = 0; i < count; ++i) {
            boxes.push_back(
                std::make_unique<Box>(QPointF(40 + (i % 5) * 80 + (i % 3), 40 + (i / 5) * 60), QSizeF(40, 30)));
            items.push_back(boxes.back().get());
        }
        gravity = std::make_unique<sv::GravityBehavior>(items);
        collision = std::make_unique<sv::CollisionBehavior>(items);
        collision->setTranslatesReferenceBoundsIntoBoundary(true);
        collision->addBoundaryWithIdentifierFromPointToPoint("ledge", QPointF(0, 300), QPointF(150, 340));
        material = std::make_unique<sv::DynamicItemBehavior>(items);
        material->setFriction(0.5);
        material->setElasticity(0.2);
        material->setAllowsRotation(rotate);
        animator.addBehavior(gravity.get());
        animator.addBehavior(collision.get());
        animator.addBehavior(material.get());
    }
    sv::DynamicAnimator animator;
    std::vector<std::unique_ptr<Box>> boxes;
    std::vector<sv::DynamicItem*> items;
    std::unique_ptr<sv::GravityBehavior> gravity;
    std::unique_ptr<sv::CollisionBehavior> collision;
    std::unique_ptr<sv::DynamicItemBehavior> material;
};

// One step of the first second, while the boxes fall and collide; the scene is made anew when
// the second is up so that every timed step is one of a moving pile.
void stepWhileMoving(benchmark::State& state)
{
    const bool rotate = state.range(1) != 0;
    auto scene = std::make_unique<Scene>(int(state.range(0)), rotate);
    int steps = 0;
    for (auto _ : state) {
        scene->animator.step(sv::DynamicAnimator::kStepInterval);
        if (++steps == 120) {
            state.PauseTiming();
            scene = std::make_unique<Scene>(int(state.range(0)), rotate);
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetLabel(rotate ? "boxes may turn" : "boxes keep upright");
}
BENCHMARK(stepWhileMoving)->Args({ 20, 0 })->Args({ 20, 1 })->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
