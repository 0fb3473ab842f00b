// What the store costs the screens that use it: saving a batch of new objects in one
// transaction, and a fetch with a predicate and a sort over a few thousand rows (fetches
// read the entity's rows and test them in C++, so their cost grows with the table).
#include <Platform/Store/ManagedObject.h>
#include <Platform/Store/ManagedObjectContext.h>
#include <Platform/Store/ManagedObjectModel.h>
#include <Platform/Store/PersistentStoreCoordinator.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

using namespace sv;

namespace {

ManagedObjectModel model()
{
    EntityDescription bookmark { "Bookmark",
        { { "name", AttributeType::String }, { "lat", AttributeType::Double }, { "lon", AttributeType::Double },
            { "sortOrder", AttributeType::Integer64 } },
        {}, {} };
    return ManagedObjectModel("Bench", { bookmark });
}

struct Store {
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator = std::make_shared<PersistentStoreCoordinator>(model());
    ManagedObjectContext context { ManagedObjectContext::ConcurrencyType::MainQueue };

    Store()
    {
        (void)coordinator->addSQLiteStore(dir.filePath("Bench.sqlite"));
        context.setPersistentStoreCoordinator(coordinator);
    }

    void insert(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto object = context.insertNewObjectForEntityForName("Bookmark");
            object->setValueForKey(QStringLiteral("place %1").arg(i), "name");
            object->setValueForKey(-80.0 + (i % 160), "lat");
            object->setValueForKey(-170.0 + (i % 340), "lon");
            object->setValueForKey(count - i, "sortOrder");
        }
    }
};

void BM_SaveNewObjects(benchmark::State& state)
{
    Store store;
    for (auto _ : state) {
        store.insert(int(state.range(0)));
        if (store.context.save())
            state.SkipWithError("save failed");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveNewObjects)->Arg(8)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_FetchWithPredicateAndSort(benchmark::State& state)
{
    Store store;
    store.insert(int(state.range(0)));
    (void)store.context.save();
    const FetchRequest request { "Bookmark",
        Predicate([](const ManagedObject& o) { return o.valueForKey("lat").toDouble() > 0; }),
        { { "sortOrder", true } } };
    for (auto _ : state)
        benchmark::DoNotOptimize(store.context.executeFetchRequest(request));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchWithPredicateAndSort)->Arg(100)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
