// What a screen pays per text: a lookup by dictionary and key, through the C++ accessor
// and through Qt's translation lookup that QML's qsTranslate uses.

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include "i18n/dictionaries.h"
#include "i18n/dictionarytranslator.h"
#include "i18n/errormessages.h"

using namespace velko::i18n;

namespace {

// These context names are built once at static initialisation, so the loops time only the lookups.
const QString Common = QStringLiteral("common");
const QString Menu = QStringLiteral("menu");

void textLookup(benchmark::State &state)
{
    const DictionarySet &set = DictionarySet::builtIn();
    // The keys come from the Danish common record but are looked up in Swedish.
    const QStringList keys = set.record(Common, u"da").keys();
    const QString language = QStringLiteral("sv");
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(set.text(Common, keys.at(i), language));
        // The index wraps with a modulo, so each call asks for the next key. With 40 keys it goes
        // 0 … 39 and then back to 0.
        i = (i + 1) % keys.size();
    }
}
BENCHMARK(textLookup);

void textLookupFallingBackToDanish(benchmark::State &state)
{
    const DictionarySet &set = DictionarySet::builtIn();
    // One fixed menu key is asked for in French on every iteration, so the figure is the cost of
    // that one lookup path.
    const QString key = QStringLiteral("emailsWaitingTpl");
    const QString language = QStringLiteral("fr");
    for (auto _ : state)
        benchmark::DoNotOptimize(set.text(Menu, key, language));
}
BENCHMARK(textLookupFallingBackToDanish);

void qtTranslate(benchmark::State &state)
{
    DictionaryTranslator translator;
    translator.setLanguage(QStringLiteral("de"));
    // The translator stays installed only for this benchmark and is removed after its loop, so
    // later benchmarks do not see it.
    QCoreApplication::installTranslator(&translator);
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoreApplication::translate("menu", "toggleSidebar"));
    QCoreApplication::removeTranslator(&translator);
}
BENCHMARK(qtTranslate);

void recordOfALanguage(benchmark::State &state)
{
    const DictionarySet &set = DictionarySet::builtIn();
    for (auto _ : state)
        benchmark::DoNotOptimize(set.record(Common, u"no"));
}
BENCHMARK(recordOfALanguage);

void mapErrorMessageLongText(benchmark::State &state)
{
    // The text is one sentence repeated four times, so the mapping works on a long message that it
    // is not given by a fixed key.
    const QString text = QStringLiteral("upstream answered with something nobody expected ").repeated(4);
    for (auto _ : state)
        benchmark::DoNotOptimize(mapErrorMessage(text, u"en"));
}
BENCHMARK(mapErrorMessageLongText);

} // namespace

int main(int argc, char **argv)
{
    // The application object exists before any benchmark runs, and that includes the one that
    // installs a translator.
    QCoreApplication app(argc, argv);
    (void)DictionarySet::builtIn(); // loading is paid once at start, not per lookup
    // Initialize takes the benchmark library's own flags out of argc/argv before the benchmarks
    // run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
