// The clean-up of model output on adversarial 1 MB inputs (each aimed at one rule's worst
// case) and on an ordinary draft, and its cost per streamed token.

#include <benchmark/benchmark.h>

#include <QString>

#include "textcleanup.h"

using namespace velko::draft;

namespace {

constexpr int Size = 1 << 20;

QString repeated(const QString &unit, const QString &prefix = {})
{
    QString text = prefix;
    text.reserve(Size + unit.size() + prefix.size());
    while (text.size() < Size)
        text += unit;
    return text;
}

struct Input
{
    const char *name;
    QString text;
};

const std::vector<Input> &adversarial()
{
    static const std::vector<Input> inputs{
        {"open parentheses", repeated(QStringLiteral("("))},
        {"unclosed remarks", repeated(QStringLiteral("(rephrased and preserved "))},
        {"unclosed note", repeated(QStringLiteral("x"), QStringLiteral("(Note: "))},
        {"many notes", repeated(QStringLiteral("(NB: se bilag "))},
        {"blank lines", repeated(QStringLiteral("\n"))},
        {"blank lines with spaces", repeated(QStringLiteral(" \t\n"))},
        {"unclosed tool markers", repeated(QStringLiteral("[search_faq tool \n"))},
        {"tool markers and blanks", repeated(QStringLiteral("[search_faq tool]   \n  \n"))},
        {"long opener line", repeated(QStringLiteral("x i her jeg "), QStringLiteral("Sure, I "))},
        {"opener keywords", repeated(QStringLiteral("version "), QStringLiteral("Selvfølgelig, jeg "))},
        {"keyword headings", repeated(QStringLiteral("Søgeord:\n- a\n"))},
        {"keyword bullets", repeated(QStringLiteral("- a\n"), QStringLiteral("Søgeord:\n"))},
        {"note lines", repeated(QStringLiteral("NB:    \n\n"))},
        {"subject without line end", repeated(QStringLiteral("x"), QStringLiteral("Emne: "))},
        {"lead-in spaces", repeated(QStringLiteral(" "), QStringLiteral("Here is the new draft"))},
        {"one long line", repeated(QStringLiteral("Hej Bo, tak for mødet i går. "))},
    };
    return inputs;
}

void cleanAdversarial(benchmark::State &state)
{
    const Input &input = adversarial().at(size_t(state.range(0)));
    state.SetLabel(input.name);
    for (auto _ : state)
        benchmark::DoNotOptimize(cleanDraftText(input.text));
    state.SetBytesProcessed(int64_t(state.iterations()) * input.text.size() * 2);
}

QString ordinaryDraft(int paragraphs)
{
    QString text = QStringLiteral("Here is the rewritten version:\n\nHej Søren,\n\n");
    for (int i = 0; i < paragraphs; ++i)
        text += QStringLiteral("Tak for mødet i går. Jeg vender tilbage med et overslag på økonomien før fredag, "
                               "og (NB: se bilag) vi ses i næste uge.\n\n");
    text += QStringLiteral("Med venlig hilsen\nAnna\n\nNote: I kept the tone friendly.");
    return text;
}

// What a streaming screen pays per token when it shows the cleaned text after every token:
// the whole accumulated text of an ordinary reply is cleaned again.
void cleanOrdinaryDraft(benchmark::State &state)
{
    const QString text = ordinaryDraft(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(cleanDraftText(text));
    state.SetLabel(QStringLiteral("%1 characters").arg(text.size()).toStdString());
}

} // namespace

BENCHMARK(cleanAdversarial)->DenseRange(0, 15)->Unit(benchmark::kMillisecond);
// A short reply, and one as long as 2 000 streamed tokens.
BENCHMARK(cleanOrdinaryDraft)->Arg(12)->Arg(80)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
