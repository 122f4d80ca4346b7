// Run-time translation of Danish texts. A stand-in for a translation model: a glossary of
// the Danish phrases that the demo data and the client's free texts use. A text it does
// not know comes back unchanged, as a real translator leaves names and numbers alone.

#include "routes/routes.h"
#include "server.h"

#include <array>
#include <string_view>

namespace velko {

namespace {

// The target codes translate accepts; column maps each one to a Phrase member.
constexpr std::array kTargets = {"da", "en", "no", "sv", "de"};

// The client sends every text its cache lacks in one request; a screen has far fewer.
constexpr std::size_t kMaxTexts = 2000;
// The per-text limit counts bytes of the string, not characters, so letters such as æ or ø count
// for more than one.
constexpr std::size_t kMaxTextBytes = 5000;

// One glossary row: the Danish phrase and its rendering in each target language.
struct Phrase {
    std::string_view da, en, no, sv, de;
};

// Rows are found by an exact, case-sensitive match on da. The first row whose da matches wins.
constexpr std::array kGlossary = {
    Phrase{"Hej", "Hi", "Hei", "Hej", "Hallo"},
    Phrase{"Tak", "Thank you", "Takk", "Tack", "Danke"},
    Phrase{"Ja", "Yes", "Ja", "Ja", "Ja"},
    Phrase{"Nej", "No", "Nei", "Nej", "Nein"},
    Phrase{"I dag", "Today", "I dag", "I dag", "Heute"},
    Phrase{"I morgen", "Tomorrow", "I morgen", "I morgon", "Morgen"},
    Phrase{"I går", "Yesterday", "I går", "I går", "Gestern"},
    Phrase{"Denne uge", "This week", "Denne uken", "Den här veckan", "Diese Woche"},
    Phrase{"Næste uge", "Next week", "Neste uke", "Nästa vecka", "Nächste Woche"},
    Phrase{"Møde", "Meeting", "Møte", "Möte", "Besprechung"},
    Phrase{"Opfølgning", "Follow-up", "Oppfølging", "Uppföljning", "Nachfassen"},
    Phrase{"Tilbud", "Quote", "Tilbud", "Offert", "Angebot"},
    Phrase{"Faktura", "Invoice", "Faktura", "Faktura", "Rechnung"},
    Phrase{"Betaling", "Payment", "Betaling", "Betalning", "Zahlung"},
    Phrase{"Kunde", "Customer", "Kunde", "Kund", "Kunde"},
    Phrase{"Ny kunde", "New customer", "Ny kunde", "Ny kund", "Neuer Kunde"},
    Phrase{"Opgave", "Task", "Oppgave", "Uppgift", "Aufgabe"},
    Phrase{"Haster", "Urgent", "Haster", "Brådskande", "Dringend"},
    Phrase{"Høj", "High", "Høy", "Hög", "Hoch"},
    Phrase{"Lav", "Low", "Lav", "Låg", "Niedrig"},
    Phrase{"Afventer", "Pending", "Venter", "Väntar", "Ausstehend"},
    Phrase{"Godkendt", "Approved", "Godkjent", "Godkänd", "Genehmigt"},
    Phrase{"Afsluttet", "Completed", "Fullført", "Avslutad", "Abgeschlossen"},
    Phrase{"Tabt", "Lost", "Tapt", "Förlorad", "Verloren"},
    Phrase{"Vundet", "Won", "Vunnet", "Vunnen", "Gewonnen"},
    Phrase{"Kontakt", "Contact", "Kontakt", "Kontakt", "Kontakt"},
    Phrase{"Forhandling", "Negotiation", "Forhandling", "Förhandling", "Verhandlung"},
    Phrase{"Aftale", "Agreement", "Avtale", "Avtal", "Vereinbarung"},
    Phrase{"Aktiv", "Active", "Aktiv", "Aktiv", "Aktiv"},
    Phrase{"Indbakke", "Inbox", "Innboks", "Inkorg", "Posteingang"},
    Phrase{"Kladde", "Draft", "Utkast", "Utkast", "Entwurf"},
    Phrase{"Vedhæftet fil", "Attachment", "Vedlegg", "Bilaga", "Anhang"},
    Phrase{"Kalender", "Calendar", "Kalender", "Kalender", "Kalender"},
    Phrase{"Vidensbase", "Knowledge base", "Kunnskapsbase", "Kunskapsbas", "Wissensdatenbank"},
    Phrase{"Ofte stillede spørgsmål", "Frequently asked questions", "Ofte stilte spørsmål", "Vanliga frågor",
           "Häufig gestellte Fragen"},
    Phrase{"Tilbud sendt", "Quote sent", "Tilbud sendt", "Offert skickad", "Angebot gesendet"},
    Phrase{"Ny forespørgsel", "New enquiry", "Ny forespørsel", "Ny förfrågan", "Neue Anfrage"},
    Phrase{"Book et møde", "Book a meeting", "Book et møte", "Boka ett möte", "Einen Termin buchen"},
    Phrase{"Ring tilbage", "Call back", "Ring tilbake", "Ring tillbaka", "Zurückrufen"},
    Phrase{"Send tilbud", "Send quote", "Send tilbud", "Skicka offert", "Angebot senden"},
    Phrase{"Følg op på tilbud", "Follow up on quote", "Følg opp tilbud", "Följ upp offert", "Angebot nachfassen"},
    Phrase{"Morgenbriefing", "Morning briefing", "Morgenbrief", "Morgonbriefing", "Morgenbriefing"},
    Phrase{"Dagens overblik", "Today's overview", "Dagens oversikt", "Dagens översikt", "Tagesüberblick"},
    Phrase{"Ingen nye emails", "No new emails", "Ingen nye e-poster", "Inga nya e-postmeddelanden",
           "Keine neuen E-Mails"},
    Phrase{"Med venlig hilsen", "Kind regards", "Med vennlig hilsen", "Med vänliga hälsningar",
           "Mit freundlichen Grüßen"},
    Phrase{"Tømrerarbejde", "Carpentry", "Snekkerarbeid", "Snickeriarbete", "Zimmererarbeiten"},
    Phrase{"Renovering af køkken", "Kitchen renovation", "Oppussing av kjøkken", "Köksrenovering",
           "Küchenrenovierung"},
    Phrase{"Nyt tag", "New roof", "Nytt tak", "Nytt tak", "Neues Dach"},
    Phrase{"Udskiftning af vinduer", "Window replacement", "Utskifting av vinduer", "Fönsterbyte",
           "Fensteraustausch"},
};

// Picks the member for the target. "da", and any code not handled here, fall back to the Danish
// text.
std::string_view column(const Phrase &p, std::string_view target)
{
    if (target == "en")
        return p.en;
    if (target == "no")
        return p.no;
    if (target == "sv")
        return p.sv;
    if (target == "de")
        return p.de;
    return p.da;
}

bool isSpace(char c)
{
    // Only these four ASCII characters count as white space; any other space character stays part
    // of the text.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The glossary's phrase for the text without its surrounding white space, which is kept.
std::string translateText(const std::string &text, std::string_view target)
{
    // The core lies between the leading and trailing white space. A text made only of white space
    // gives an empty core, which matches no phrase, so the text comes back unchanged.
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin]))
        ++begin;
    while (end > begin && isSpace(text[end - 1]))
        --end;
    const std::string_view core(text.data() + begin, end - begin);
    for (const Phrase &p : kGlossary) {
        if (p.da == core)
            return text.substr(0, begin) + std::string(column(p, target)) + text.substr(end);
    }
    return text;
}

Response translate(Request &req)
{
    const json &body = req.json();
    rejectUnknownFields(body, {"texts", "source_lang", "target_lang"});
    const auto texts = body.find("texts");
    if (texts == body.end() || !texts->is_array())
        throw HttpError(422, "Field 'texts' must be a list of strings");
    // The counts and the types are all checked before any text is translated, so one bad entry
    // rejects the whole request.
    if (texts->size() > kMaxTexts)
        throw HttpError(422, "Field 'texts' has more than 2000 entries");
    for (const json &text : *texts) {
        if (!text.is_string())
            throw HttpError(422, "Field 'texts' must be a list of strings");
        if (text.get_ref<const std::string &>().size() > kMaxTextBytes)
            throw HttpError(422, "A text in 'texts' is too long");
    }
    // source_lang defaults to da and is not checked against kTargets. Whatever was sent is echoed
    // in the response.
    const std::string source = optionalString(body, "source_lang", 10).value_or("da");
    const std::string target = requireString(body, "target_lang", 10);
    bool known = false;
    // A linear scan over the five codes; the target must equal one of them exactly.
    for (const char *code : kTargets)
        known = known || target == code;
    if (!known)
        throw HttpError(422, "Field 'target_lang' must be one of da, en, no, sv, de");

    // The glossary reads Danish only; anything else is passed through.
    const bool translating = source == "da" && target != "da";
    // Results are keyed by the original text, so a text sent twice appears once. An empty list
    // gives an empty object.
    json translations = json::object();
    for (const json &text : *texts) {
        const auto &original = text.get_ref<const std::string &>();
        // When the source is not da, or the target is da, each text maps to itself.
        translations[original] = translating ? translateText(original, target) : original;
    }
    return Response::json({{"translations", translations}, {"source_lang", source}, {"target_lang", target}});
}

} // namespace

void registerTranslateRoutes(Server &server)
{
    // The single route here requires a signed-in user.
    server.route(Method::Post, "/translate", Access::User, translate);
}

} // namespace velko
