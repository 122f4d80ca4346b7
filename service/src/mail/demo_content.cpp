/*
 * Holds fixed sample content for a demo mailbox: contacts, scripted conversations, newsletters,
 * invoice and notice templates, and pools of inquiry text. Helpers fill job templates, group
 * digits with dots and render a newsletter as HTML or plain text. Tables behind accessor functions
 * are function-local statics built on first call and then shared by reference, while the
 * k-prefixed pools are namespace-scope vectors. Threads and templates refer to contacts by their
 * people() key, apart from "me", which has no entry. Offsets in minutes are written with the H and
 * D constants.
 */
#include "mail/demo_content.h"

#include <stdexcept>

namespace velko::mail::demo {

namespace {
// Offsets then read as 8 * D + 5 * H = 8 × 1440 + 300 = 11,820 minutes.
constexpr int H = 60;     // minutes in an hour
// For example, 2 * D - 60 = 2,820, one hour short of two days.
constexpr int D = 1440;   // minutes in a day
} // namespace

// Returns the contact list, built once on first call. C++ runs that first initialisation exactly
// once even with concurrent callers, and the returned reference stays valid for the rest of the
// program.
const std::vector<Person> &people()
{
    // Nineteen contacts, each with a distinct key. Designated initialisers must follow the
    // struct's declaration order, and any field left out takes its default. Entries therefore
    // differ in how much they set: one has only key, name, email and style, with no type, strength
    // or topics. Strength and sentiment are fractions; sentiment drops below zero in one entry,
    // which is also the one with a "declining" trend.
    static const std::vector<Person> list = {
        {.key = "jens", .name = "Jens Kristensen", .email = "jens@kristensen-ejendomme.dk",
         .company = "Kristensen Ejendomme ApS", .phone = "Tlf. 40 22 18 90", .style = Style::IPhone,
         .type = "client", .subtype = "property_owner", .title = "Ejer", .strength = 0.82, .sentiment = 0.6,
         .trend = "improving", .topics = {"tagrenovering", "tilbud", "tagrender"},
         .fact = "Ejer af tre udlejningsejendomme i Viby J"},
        {.key = "lene", .name = "Lene Bach", .email = "lene.bach@bachmail.dk", .phone = "Tlf. 28 91 44 02",
         .style = Style::Gmail, .type = "client", .subtype = "private_customer", .strength = 0.64,
         .sentiment = 0.4, .topics = {"vinduer", "opmåling", "levering"},
         .fact = "Bor på Skovvej 12 i Risskov"},
        {.key = "anders", .name = "Anders Lund", .email = "anders.lund@lundfamilie.dk", .phone = "Tlf. 31 75 60 12",
         .style = Style::Apple, .type = "prospect", .subtype = "private_customer", .strength = 0.35,
         .sentiment = 0.5, .trend = "improving", .topics = {"tilbygning", "budget", "byggetilladelse"}},
        {.key = "sofie", .name = "Sofie Mortensen", .email = "sofie.m@mortensen-home.dk", .phone = "Tlf. 22 14 87 33",
         .style = Style::IPhone, .type = "client", .subtype = "private_customer", .strength = 0.55,
         .sentiment = 0.7, .topics = {"gulve", "egetræ", "lejlighed"}},
        {.key = "bente", .name = "Bente Holst", .email = "bente.holst@aarhus-kommune.example",
         .company = "Aarhus Kommune, Børn og Unge", .phone = "Tlf. 89 40 22 10", .style = Style::Outlook,
         .type = "client", .subtype = "public_sector", .title = "Bygningsansvarlig", .strength = 0.58,
         .sentiment = 0.3, .topics = {"gymnastiksal", "udbud", "besigtigelse"},
         .fact = "Kræver udbudsmateriale besvaret via kommunens portal"},
        {.key = "michael", .name = "Michael Hansen", .email = "michael@hansenbyg.dk", .company = "Hansen Byg A/S",
         .phone = "Tlf. 20 45 67 89", .style = Style::Outlook, .type = "partner", .subtype = "general_contractor",
         .title = "Projektleder", .strength = 0.71, .sentiment = -0.2, .trend = "declining",
         .topics = {"køkken", "byggemøde", "tidsplan"}, .fact = "Hovedentreprenør på køkkenprojektet i Brabrand"},
        {.key = "karin", .name = "Karin Poulsen", .email = "kp@lystrup-bolig.dk", .company = "Lystrup Boligforening",
         .phone = "Tlf. 86 22 11 40", .style = Style::Outlook, .type = "client", .subtype = "housing_association",
         .title = "Driftschef", .strength = 0.6, .sentiment = 0.1, .topics = {"døre", "tilbud", "afdeling 4"}},
        {.key = "thomas", .name = "Thomas Nielsen", .email = "thomas.nielsen@nielsen-net.dk",
         .phone = "Tlf. 26 38 50 71", .style = Style::Apple, .type = "prospect", .subtype = "private_customer",
         .strength = 0.4, .sentiment = 0.5, .topics = {"carport", "lærk", "redskabsrum"}},
        {.key = "james", .name = "James Whitfield", .email = "james@whitfield-design.co.uk",
         .company = "Whitfield Design Ltd", .phone = "+44 7700 900412", .style = Style::Gmail, .type = "client",
         .subtype = "private_customer", .title = "Director", .strength = 0.5, .sentiment = 0.8, .trend = "improving",
         .topics = {"summer house", "terrace", "flooring"}, .fact = "Owns a summer house in Ebeltoft"},
        {.key = "erik", .name = "Erik Lindqvist", .email = "erik.lindqvist@baltictimber.se",
         .company = "Baltic Timber Supply AB", .phone = "+46 31 780 22 40", .style = Style::Outlook,
         .type = "vendor", .subtype = "timber_supplier", .title = "Key Account Manager", .strength = 0.66,
         .sentiment = 0.4, .topics = {"larch decking", "lead time", "pricing"}},
        {.key = "hannah", .name = "Hannah Becker", .email = "h.becker@nordhaus-fenster.de",
         .company = "Nordhaus Fenster GmbH", .phone = "+49 40 3344 5120", .style = Style::Outlook, .type = "vendor",
         .subtype = "window_supplier", .title = "Export Sales", .strength = 0.52, .sentiment = 0.3,
         .topics = {"windows", "delivery", "order"}},
        {.key = "peter", .name = "Peter Skov", .email = "peter@jysktagteknik.dk", .company = "Jysk Tagteknik ApS",
         .phone = "Tlf. 70 20 31 31", .style = Style::Outlook, .type = "vendor", .subtype = "roofing_supplier",
         .title = "Salgskonsulent", .strength = 0.6, .sentiment = 0.2, .topics = {"tagplader", "levering", "Hasselager"}},
        {.key = "traelast", .name = "Nordisk Trælast Ordre", .email = "ordre@nordisktraelast.dk",
         .company = "Nordisk Trælast A/S", .phone = "Tlf. 87 30 40 00", .style = Style::Outlook, .type = "vendor",
         .subtype = "timber_supplier", .strength = 0.75, .sentiment = 0.1, .topics = {"ordrer", "levering", "fakturaer"}},
        {.key = "byggecenter", .name = "Byggecenter Øst Bogholderi", .email = "faktura@byggecenter-oest.dk",
         .company = "Byggecenter Øst A/S", .phone = "Tlf. 86 99 12 00", .style = Style::Outlook, .type = "vendor",
         .subtype = "builders_merchant", .strength = 0.5, .topics = {"fakturaer", "materialer"}},
        {.key = "lone", .name = "Lone Dahl", .email = "lone@dahl-revision.dk", .company = "Dahl Revision",
         .phone = "Tlf. 86 14 55 90", .style = Style::Outlook, .type = "vendor", .subtype = "accountant",
         .title = "Registreret revisor", .strength = 0.7, .sentiment = 0.5, .topics = {"moms", "årsregnskab", "bilag"}},
        {.key = "soren", .name = "Søren Holm", .email = "soren@holmogsoen.dk", .company = "Holm & Søn Tømrer ApS",
         .phone = "Tlf. 40 12 77 31", .style = Style::IPhone, .type = "colleague", .title = "Tømrermester",
         .strength = 0.95, .sentiment = 0.6, .topics = {"vagtplan", "firmabil", "sager"}},
        {.key = "kasper", .name = "Kasper Andersen", .email = "kasper@holmogsoen.dk",
         .company = "Holm & Søn Tømrer ApS", .phone = "Tlf. 30 55 18 42", .style = Style::IPhone,
         .type = "colleague", .title = "Tømrersvend", .strength = 0.85, .sentiment = 0.5,
         .topics = {"materialer", "terrasse", "værktøj"}},
        {.key = "mikkel", .name = "Mikkel Jensen", .email = "mikkel.jensen2007@elevmail.example", .style = Style::Gmail},
        {.key = "birgit", .name = "Birgit Sørensen", .email = "birgit.soerensen@privat.example", .style = Style::IPhone,
         .type = "client", .subtype = "private_customer", .strength = 0.3, .sentiment = 0.9},
    };
    // The same vector comes back on every call, so references handed out by person() stay valid.
    return list;
}

// Looks up a contact with a linear scan over people(); the first match wins, though keys are
// unique.
const Person &person(std::string_view key)
{
    for (const auto &p : people()) {
        if (key == p.key)
            return p;
    }
    // An unknown key is treated as a programming mistake rather than bad input, hence logic_error.
    // "me" has no entry either, so callers must handle it before calling.
    throw std::logic_error("no demo person " + std::string(key));
}

// Returns the scripted threads, built once on first call like people(). In every thread minutesAgo
// falls from one message to the next, so messages are listed oldest first. Each `from` is either a
// people() key or "me", and every key used appears in people(). Some threads open with a message
// from "me".
const std::vector<ThreadSpec> &scriptedThreads()
{
    using T = ThreadSpec;
    using M = MessageSpec;
    // Twenty-two threads; four set `english` and the rest are Danish. Two share a subject under
    // different categories, so subjects are not unique. Messages may carry a summary, attachments
    // tagged by FileKind, suggestions as json objects typed "task", "deal" or "booking" followed
    // by plain numbers, and a MeetingSpec with named days, hour and minutes plus optional
    // cancelled or response. They may also set draft, unread or forward. Bodies keep {me} and
    // {them} as written. Raw counts mix with H and D, e.g. 8700 = 6 * D + 60, and 5800 - 300 puts
    // a reply 300 minutes after its message.
    static const std::vector<ThreadSpec> list = {
        T{.subject = "Tilbud på tagrenovering – Vibyvej 41",
          .category = "Kunde", .labels = {"Kunde", "Tilbud"}, .tags = {"Viby-tag"}, .priority = "high",
          .starred = true, .needsReply = true,
          .messages = {
              M{.from = "jens", .minutesAgo = 8 * D + 5 * H,
                .body = "Hej {me}\n\nVi skal have renoveret taget på vores tofamiliehus på Vibyvej 41 i Viby J. Det er"
                        " et tegltag på ca. 140 m² fra 1962, og der er flere knækkede sten og utætheder ved skorstenen."
                        "\n\nKan I give et tilbud på nyt tag med betontagsten, inkl. nye lægter og undertag? Vi vil gerne"
                        " have en besigtigelse først, hvis det kan lade sig gøre i næste uge.",
                .summary = "Jens Kristensen ønsker tilbud på nyt tag (ca. 140 m²) på Vibyvej 41 og beder om en"
                           " besigtigelse i næste uge."},
              M{.from = "me", .minutesAgo = 8 * D + 2 * H,
                .body = "Hej {them}\n\nTak for din henvendelse. Vi kommer gerne forbi og ser på taget. Passer det"
                        " torsdag kl. 9.00? Så tager vi mål og kigger på skorstensinddækningen samtidig."},
              M{.from = "jens", .minutesAgo = 7 * D + 20 * H,
                .body = "Torsdag kl. 9 passer fint. Lejerne i stuen er hjemme, så I kan komme ind på loftet.",
                .summary = "Jens Kristensen bekræfter besigtigelsen torsdag kl. 9."},
              M{.from = "me", .minutesAgo = 3 * D + 4 * H,
                .body = "Hej {them}\n\nTak for en god besigtigelse. Som aftalt sender jeg hermed vores tilbud på"
                        " tagrenoveringen: nedtagning og bortskaffelse af eksisterende tag, nyt undertag, nye lægter og"
                        " betontagsten i antracit.\n\nPris i alt: 148.500 kr. ekskl. moms. Tilbuddet gælder i 30 dage.",
                .files = {{FileKind::Pdf, "Tilbud_1042_Tagrenovering_Vibyvej_41.pdf", "Tilbud nr. 1042",
                           "Kunde: Kristensen Ejendomme ApS\nAdresse: Vibyvej 41, 8260 Viby J\n\nNedtagning og"
                           " bortskaffelse af tegltag: 28.000 kr.\nUndertag og lægter: 36.500 kr.\nBetontagsten,"
                           " antracit, 140 m²: 71.000 kr.\nInddækning af skorsten: 13.000 kr.\n\nI alt ekskl. moms:"
                           " 148.500 kr.\nTilbuddet gælder 30 dage.",
                           "Tilbud på 148.500 kr. ekskl. moms for nyt tag med betontagsten på Vibyvej 41."}}},
              M{.from = "jens", .minutesAgo = 52,
                .body = "Hej {me}\n\nTak for tilbuddet, det ser fornuftigt ud. Vi har lige et par spørgsmål:\n\n1. Kan"
                        " I starte i uge 16, så taget er færdigt inden sommerferien?\n2. Er bortskaffelse af de gamle"
                        " tagsten med i prisen?\n3. Kan I også give en pris på nye zinktagrender og nedløb?\n\nVi vil"
                        " gerne have svar inden fredag, så vi kan give jer besked.",
                .summary = "Jens Kristensen spørger om opstart i uge 16, bortskaffelse og pris på nye zinktagrender;"
                           " ønsker svar inden fredag.",
                .suggestions = {
                    {"task", {{"task_description", "Svar Jens Kristensen om opstart i uge 16 og pris på tagrender"},
                              {"priority", "high"}}, 2},
                    {"task", {{"task_description", "Beregn pris på zinktagrender og nedløb til Vibyvej 41"},
                              {"priority", "medium"}}, 1},
                    {"deal", {{"title", "Tagrenovering Vibyvej 41"}, {"value", 148500}, {"currency", "DKK"},
                              {"customer_name", "Kristensen Ejendomme ApS"}, {"stage", "proposal"},
                              {"reason", "Kunden har modtaget tilbud og stiller afklarende spørgsmål om opstart."}}},
                }}}},
        T{.subject = "Nye vinduer til Skovvej 12",
          .category = "Kunde", .labels = {"Kunde", "Tilbud"}, .priority = "high", .needsReply = true,
          .messages = {
              M{.from = "lene", .minutesAgo = 5 * D + 3 * H,
                .body = "Hej\n\nVi vil gerne have udskiftet 7 vinduer i vores hus på Skovvej 12 i Risskov. Det er de"
                        " gamle termovinduer fra 80'erne. Vi overvejer træ/alu i hvid.\n\nJeg har vedhæftet to billeder"
                        " af vinduerne i stuen og køkkenet. Kan I give et overslag?",
                .summary = "Lene Bach ønsker overslag på 7 nye træ/alu-vinduer på Skovvej 12 i Risskov.",
                .files = {{FileKind::Png, "vindue_stue.png", "", "", "Billede af stuevinduet set indefra.",
                           0x9FB4C7, 0xE8E2D4},
                          {FileKind::Png, "vindue_koekken.png", "", "", "Billede af køkkenvinduet med råd i bundstykket.",
                           0x7A8C6E, 0xD9CBB0}}},
              M{.from = "me", .minutesAgo = 4 * D + 6 * H,
                .body = "Hej {them}\n\nTak for billederne. For at give en præcis pris skal vi bruge de udvendige mål på"
                        " hvert vindue (bredde x højde i karmen). Ellers kan vi komme forbi og måle op – det tager ca."
                        " en time."},
              M{.from = "lene", .minutesAgo = 95,
                .body = "Hej {me}\n\nHer er målene:\n\nStue: 2 stk. 188 x 148 cm\nKøkken: 1 stk. 118 x 108 cm\n"
                        "Soveværelse: 2 stk. 98 x 128 cm\nBadeværelse: 1 stk. 58 x 68 cm\nGang: 1 stk. 78 x 128 cm\n\n"
                        "Hvad er leveringstiden lige nu? Vi håber, at det kan nås inden august.",
                .summary = "Lene Bach har sendt mål på 7 vinduer og spørger til leveringstid inden august.",
                .suggestions = {
                    {"task", {{"task_description", "Indhent pris på 7 træ/alu-vinduer hos Nordhaus Fenster"},
                              {"priority", "high"}}, 1},
                    {"booking", {{"title", "Opmåling af vinduer, Skovvej 12"}, {"location", "Skovvej 12, 8240 Risskov"},
                                 {"attendees", json::array({"lene.bach@bachmail.dk"})}}, 2, 15, 60},
                    {"deal", {{"title", "7 træ/alu-vinduer Skovvej 12"}, {"value", 96000}, {"currency", "DKK"},
                              {"customer_name", "Lene Bach"}, {"stage", "qualified"},
                              {"reason", "Kunden har sendt mål og har en tidsramme inden august."}}},
                },
                .draft = true}}},
        T{.subject = "Tilbygning på Fyrrevej – 24 m²",
          .category = "Kunde", .labels = {"Kunde", "Tilbud"}, .priority = "high", .needsReply = true,
          .messages = {
              M{.from = "anders", .minutesAgo = 160,
                .body = "Hej Holm & Søn\n\nVi har fået tegnet en tilbygning på 24 m² til vores hus på Fyrrevej 7 i"
                        " Hjortshøj – et nyt alrum med skråt tag og store glaspartier mod haven. Skitsen er vedhæftet."
                        "\n\nVores budget er omkring 185.000 kr. for tømrerarbejdet. Kan I komme ud og se på det, og har"
                        " I kapacitet i løbet af sommeren?",
                .summary = "Anders Lund ønsker tilbud på en tilbygning på 24 m² på Fyrrevej 7 med et budget på ca."
                           " 185.000 kr.",
                .files = {{FileKind::Pdf, "Skitse_tilbygning_Fyrrevej_7.pdf", "Tilbygning Fyrrevej 7 – skitse",
                           "Alrum 24 m², skråt tag 25 grader\nGlasparti mod syd: 4,2 x 2,4 m\nFundament: støbt"
                           " punktfundament\nTag: tagpap på krydsfiner\nFacade: lodret lærkebeklædning",
                           "Skitse af et alrum på 24 m² med skråt tag og glasparti mod syd."}},
                .suggestions = {
                    {"task", {{"task_description", "Book besigtigelse hos Anders Lund på Fyrrevej 7"},
                              {"priority", "high"}}, 1},
                    {"deal", {{"title", "Tilbygning Fyrrevej 7, 24 m²"}, {"value", 185000}, {"currency", "DKK"},
                              {"customer_name", "Anders Lund"}, {"stage", "lead"},
                              {"reason", "Ny forespørgsel med tegning og budget på 185.000 kr."}}},
                    {"booking", {{"title", "Besigtigelse tilbygning, Fyrrevej 7"},
                                 {"location", "Fyrrevej 7, 8530 Hjortshøj"},
                                 {"attendees", json::array({"anders.lund@lundfamilie.dk"})}}, 3, 8, 60},
                }}}},
        T{.subject = "Nye gulve – lejlighed i Aarhus C",
          .category = "Kunde", .labels = {"Kunde"}, .priority = "medium",
          .messages = {
              M{.from = "sofie", .minutesAgo = 2 * D + 2 * H,
                .body = "Hej\n\nVi har købt en lejlighed på 85 m² på Nørre Allé og vil gerne have lagt nye gulve i"
                        " egetræ, gerne lamelparket i hvidolieret eg. Kan I give en pris?",
                .summary = "Sofie Mortensen ønsker pris på nye egetræsgulve i en lejlighed på 85 m²."},
              M{.from = "me", .minutesAgo = 2 * D - 60,
                .body = "Hej {them}\n\nTillykke med lejligheden. Vi kan lægge 14 mm lamelparket i hvidolieret eg inkl."
                        " fodlister for ca. 68.000 kr. ekskl. moms. Vi har tid fra uge 18."},
              M{.from = "sofie", .minutesAgo = 26 * H,
                .body = "Det lyder rigtig godt. Vi vender tilbage, når vi har fået nøglerne den 1. maj.",
                .summary = "Sofie Mortensen er positiv og vender tilbage efter 1. maj."}}},
        T{.subject = "Udbud: Nyt gulv i gymnastiksal – Tilst Skole",
          .category = "Kunde", .labels = {"Kunde", "Udbud"}, .tags = {"Opfølgning"}, .priority = "medium",
          .messages = {
              M{.from = "bente", .minutesAgo = 10 * D + 2 * H,
                .body = "Kære Holm & Søn Tømrer ApS\n\nAarhus Kommune indbyder hermed til at give tilbud på udskiftning"
                        " af sportsgulvet i gymnastiksalen på Tilst Skole (ca. 420 m²). Udbudsmaterialet er vedhæftet."
                        "\n\nTilbud afgives senest fredag i uge 15 via kommunens udbudsportal.",
                .summary = "Aarhus Kommune inviterer til tilbud på nyt sportsgulv (ca. 420 m²) i gymnastiksalen på"
                           " Tilst Skole.",
                .files = {{FileKind::Pdf, "Udbudsmateriale_gymnastiksal_Tilst.pdf", "Udbud – sportsgulv Tilst Skole",
                           "Ordregiver: Aarhus Kommune, Børn og Unge\nOpgave: nedtagning af eksisterende gulv og"
                           " montering af nyt sportsgulv, ca. 420 m²\nUdførelse: uge 27-31\nTilbudsfrist: fredag uge"
                           " 15 kl. 12.00\nBesigtigelse: efter aftale",
                           "Udbudsmateriale for nyt sportsgulv i Tilst Skoles gymnastiksal, udførelse i uge 27-31."}}},
              M{.from = "me", .minutesAgo = 9 * D + 5 * H,
                .body = "Kære Bente\n\nTak for invitationen. Vi vil meget gerne give tilbud og ønsker en besigtigelse af"
                        " salen. Hvornår passer det jer?"}}},
        T{.subject = "Besigtigelse af gymnastiksal – Tilst Skole",
          .category = "Møde", .labels = {"Kunde", "Møde"}, .priority = "high",
          .messages = {
              M{.from = "bente", .minutesAgo = 3100,
                .body = "Kære {me}\n\nHermed indkaldelse til besigtigelse af gymnastiksalen på Tilst Skole. Pedellen"
                        " Ole møder jer ved hovedindgangen.\n\nHusk sikkerhedssko – salen er under ombygning.",
                .summary = "Indkaldelse til besigtigelse af gymnastiksalen på Tilst Skole torsdag kl. 9.00.",
                .meeting = MeetingSpec{.days = 2, .hour = 9, .minutes = 90,
                                       .location = "Tilst Skole, gymnastiksalen, Tilst Skolevej 2, 8381 Tilst"}}}},
        T{.subject = "Køkken i Brabrand – status og tidsplan",
          .category = "Samarbejdspartner", .labels = {"Partner"}, .priority = "medium",
          .messages = {
              M{.from = "michael", .minutesAgo = 20 * D,
                .body = "Hej {me}\n\nKøkkenet til Gellerupvej 88 er bestilt og leveres i uge 13. Kan I stå for"
                        " montering af elementer og bordplader i uge 14?",
                .summary = "Michael Hansen spørger om montering af køkken i Brabrand i uge 14."},
              M{.from = "me", .minutesAgo = 19 * D + 22 * H,
                .body = "Hej {them}\n\nJa, vi har to mand klar i uge 14. Vi skal have tegningerne og el-planen senest"
                        " fredag før."},
              M{.from = "michael", .minutesAgo = 14 * D,
                .body = "Tegninger og el-plan er vedhæftet. Bordpladen er 40 mm massiv eg – den kommer direkte fra"
                        " snedkeren.",
                .files = {{FileKind::Pdf, "Koekkenplan_Gellerupvej_88.pdf", "Køkkenplan Gellerupvej 88",
                           "Elementer: 14 underskabe, 8 overskabe\nBordplade: massiv eg 40 mm, 6,2 m\nHvidevarer:"
                           " integreret opvaskemaskine og køleskab\nEl: 6 nye stikkontakter over bordplade",
                           "Køkkenplan med 22 elementer og bordplade i massiv eg."}}},
              M{.from = "me", .minutesAgo = 8 * D,
                .body = "Hej {them}\n\nVi mangler stadig bekræftelse på, om bordpladen leveres mandag eller tirsdag i"
                        " uge 14. Kan du give besked, så vi kan planlægge?"}}},
        T{.subject = "Aflyst: Byggemøde køkken Brabrand",
          .category = "Møde", .labels = {"Partner", "Møde"}, .priority = "medium",
          .messages = {
              M{.from = "michael", .minutesAgo = 2 * D + 5 * H,
                .body = "Byggemødet på torsdag er aflyst, da bygherren er syg. Jeg sender en ny indkaldelse.",
                .summary = "Byggemødet om køkkenet i Brabrand er aflyst; ny indkaldelse følger.",
                .meeting = MeetingSpec{.days = 3, .hour = 13, .minutes = 60, .location = "Gellerupvej 88, 8220 Brabrand",
                                       .cancelled = true}}}},
        T{.subject = "Udskiftning af døre – afdeling 4",
          .category = "Kunde", .labels = {"Kunde", "Tilbud"}, .priority = "high", .needsReply = true,
          .messages = {
              M{.from = "me", .minutesAgo = 27 * D,
                .body = "Kære Karin\n\nHermed vores tilbud på udskiftning af 24 hoveddøre i afdeling 4 med"
                        " brandklassificerede døre (EI2 30). Pris: 312.000 kr. ekskl. moms. Tilbuddet gælder 30 dage.",
                .files = {{FileKind::Pdf, "Tilbud_1031_Doere_afd_4.pdf", "Tilbud nr. 1031",
                           "Kunde: Lystrup Boligforening, afdeling 4\n24 stk. hoveddøre EI2 30 inkl. karm og"
                           " greb\nMontering og bortskaffelse\n\nI alt ekskl. moms: 312.000 kr.",
                           "Tilbud på 24 brandklassificerede hoveddøre til 312.000 kr. ekskl. moms."}}},
              M{.from = "karin", .minutesAgo = 8700,
                .body = "Kære {me}\n\nTak for tilbuddet. Bestyrelsen behandler det på mødet næste tirsdag. Kan I holde"
                        " prisen en uge ekstra?",
                .summary = "Lystrup Boligforening beder om at få tilbuddet på døre forlænget en uge.",
                .suggestions = {
                    {"task", {{"task_description", "Forlæng tilbud 1031 til Lystrup Boligforening med en uge"},
                              {"priority", "high"}}, 1},
                    {"deal", {{"title", "Dørudskiftning afdeling 4"}, {"value", 312000}, {"currency", "DKK"},
                              {"customer_name", "Lystrup Boligforening"}, {"stage", "negotiation"},
                              {"reason", "Bestyrelsen behandler tilbuddet; kunden beder om forlængelse."}}},
                }}}},
        T{.subject = "Carport i lærk",
          .category = "Kunde", .labels = {"Kunde", "Tilbud"}, .priority = "medium",
          .messages = {
              M{.from = "thomas", .minutesAgo = 5800,
                .body = "Hej\n\nVi drømmer om en dobbelt carport i lærk med et lille redskabsrum bagerst – ca. 6 x 7"
                        " meter. Jeg har vedhæftet et billede af grunden, hvor den skal stå.",
                .summary = "Thomas Nielsen ønsker en dobbelt carport i lærk med redskabsrum (ca. 6 x 7 m).",
                .files = {{FileKind::Png, "grund_carport.png", "", "", "Billede af indkørslen hvor carporten skal stå.",
                           0x6F8F4E, 0xC9D6A3}}},
              M{.from = "me", .minutesAgo = 5800 - 300,
                .body = "Hej {them}\n\nSikke et fint sted. En dobbelt carport i sibirisk lærk med redskabsrum på 6 m²"
                        " kommer på ca. 62.000 kr. inkl. moms og fundament. Skal vi aftale en besigtigelse?"},
              M{.from = "thomas", .minutesAgo = 3 * D,
                .body = "Ja tak. Vi er hjemme efter kl. 16 på hverdage.",
                .summary = "Thomas Nielsen vil gerne have besigtigelse efter kl. 16 på hverdage.",
                .suggestions = {
                    {"booking", {{"title", "Besigtigelse carport, familien Nielsen"}, {"location", "Egå Havvej 31, 8250 Egå"},
                                 {"attendees", json::array({"thomas.nielsen@nielsen-net.dk"})}}, 4, 16, 45},
                    {"deal", {{"title", "Carport i lærk, familien Nielsen"}, {"value", 62000}, {"currency", "DKK"},
                              {"customer_name", "Thomas Nielsen"}, {"stage", "qualified"},
                              {"reason", "Kunden har accepteret prisniveauet og ønsker besigtigelse."}}},
                }}}},
        T{.subject = "Renovation of our summer house in Ebeltoft", .english = true,
          .category = "Kunde", .labels = {"Kunde"}, .priority = "medium", .needsReply = true,
          .messages = {
              M{.from = "james", .minutesAgo = 12 * D,
                .body = "Dear Holm & Søn\n\nWe recently bought a summer house near Ebeltoft and are looking for a"
                        " carpenter to build a new terrace (about 40 m²) and replace the floors in the living room. I"
                        " hope it is fine to write in English – my Danish is still very basic.",
                .summary = "James Whitfield is looking for a carpenter for a 40 m² terrace and new floors in his"
                           " summer house near Ebeltoft."},
              M{.from = "me", .minutesAgo = 11 * D + 20 * H,
                .body = "Dear James\n\nEnglish is perfectly fine. We would be happy to help. Could we visit the house"
                        " next week to take measurements and discuss materials?"},
              M{.from = "james", .minutesAgo = 11 * D + 2 * H,
                .body = "That would be great. I will send you a calendar invitation for a time that suits us.",
                .summary = "James Whitfield will send a calendar invitation for a site visit."},
              M{.from = "james", .minutesAgo = 6 * H,
                .body = "Hi {me}\n\nAttached are a couple of photos of the current terrace. We are torn between larch"
                        " and oak for the new decking – what would you recommend for a house so close to the sea?",
                .summary = "James Whitfield sent photos of the terrace and asks whether larch or oak is better near"
                           " the sea.",
                .files = {{FileKind::Png, "terrace_north.png", "", "", "Photo of the old terrace facing north.",
                           0x8A9A8C, 0xE1D9C5},
                          {FileKind::Png, "terrace_steps.png", "", "", "Photo of worn terrace steps.", 0x6E6259,
                           0xCFC3B0}},
                .suggestions = {
                    {"task", {{"task_description", "Reply to James Whitfield about larch vs. oak decking"},
                              {"priority", "medium"}}, 2},
                    {"deal", {{"title", "Terrace and floors, Ebeltoft summer house"}, {"value", 145000},
                              {"currency", "DKK"}, {"customer_name", "James Whitfield"}, {"stage", "qualified"},
                              {"reason", "Customer is choosing materials ahead of the site visit."}}},
                }}}},
        T{.subject = "Site visit – Ebeltoft summer house", .english = true,
          .category = "Møde", .labels = {"Kunde", "Møde"}, .priority = "medium",
          .messages = {
              M{.from = "james", .minutesAgo = 10 * D + 22 * H,
                .body = "Hi {me}\n\nHere is the invitation for the site visit. The address is Strandvejen 112, 8400"
                        " Ebeltoft. There is parking in front of the house.",
                .summary = "Invitation to a site visit at the summer house in Ebeltoft.",
                .meeting = MeetingSpec{.days = 4, .hour = 13, .minutes = 90, .location = "Strandvejen 112, 8400 Ebeltoft",
                                       .response = "accepted"}}}},
        T{.subject = "Quotation: Siberian larch decking 28 x 145 mm", .english = true,
          .category = "Leverandør", .labels = {"Leverandør"}, .priority = "medium",
          .messages = {
              M{.from = "me", .minutesAgo = 9 * D,
                .body = "Dear Erik\n\nCould you send us a quotation for 60 m² of Siberian larch decking, 28 x 145 mm,"
                        " grade A, delivered to Aarhus?"},
              M{.from = "erik", .minutesAgo = 8 * D + 3 * H,
                .body = "Dear {me}\n\nThank you for your enquiry. Please find our quotation attached. Current lead time"
                        " is three weeks from order confirmation.",
                .summary = "Baltic Timber Supply sent a quotation for 60 m² larch decking with three weeks' lead time.",
                .files = {{FileKind::Pdf, "BTS_Quotation_Q-2026-0318.pdf", "Quotation Q-2026-0318",
                           "Customer: Holm & Søn Tømrer ApS\nSiberian larch decking 28 x 145 mm, grade A: 60 m²\n"
                           "Price per m²: EUR 41.50\nFreight to Aarhus: EUR 180.00\nTotal: EUR 2,670.00\nLead time: 3"
                           " weeks",
                           "Quotation for 60 m² larch decking, EUR 2,670 including freight."}}},
              M{.from = "me", .minutesAgo = 8 * D,
                .body = "Dear Erik\n\nThank you. Can the lead time be shortened to two weeks if we order this week?"},
              M{.from = "erik", .minutesAgo = 30 * H,
                .body = "Dear {me}\n\nYes – if we receive the order by Thursday, we can ship from Gothenburg on the"
                        " following Monday.",
                .summary = "Baltic Timber can ship on Monday if the order arrives by Thursday."}}},
        T{.subject = "Order confirmation – alu-clad windows, order 77120", .english = true,
          .category = "Ordrebekræftelse", .labels = {"Leverandør", "Ordrebekræftelse"}, .priority = "low",
          .messages = {
              M{.from = "hannah", .minutesAgo = 16 * D,
                .body = "Dear {me}\n\nThank you for your order. Please check the attached confirmation carefully –"
                        " especially sizes and opening directions – and confirm within 48 hours.",
                .summary = "Nordhaus Fenster asks for confirmation of order 77120 within 48 hours.",
                .files = {{FileKind::Pdf, "Order_Confirmation_77120.pdf", "Order confirmation 77120",
                           "5 alu-clad windows, white RAL 9010 / pine inside\nDelivery: week 17\nTotal: EUR 4,980.00",
                           "Order confirmation for five alu-clad windows, delivery week 17."}}},
              M{.from = "me", .minutesAgo = 15 * D + 20 * H,
                .body = "Dear Hannah\n\nConfirmed – sizes and opening directions are correct."}}},
        T{.subject = "Levering af tagplader – Hasselager",
          .category = "Leverandør", .labels = {"Leverandør"}, .priority = "medium", .needsReply = true,
          .messages = {
              M{.from = "peter", .minutesAgo = 4400 + 600,
                .body = "Hej {me}\n\nTagpladerne til jeres projekt i Hasselager er klar til levering. Vi kan levere"
                        " onsdag eller fredag – hvad passer bedst? Husk at der skal være plads til kranbilen. Det haster lidt,"
                        " da kranen er booket til andre opgaver i næste uge.",
                .summary = "Jysk Tagteknik kan levere tagplader til Hasselager onsdag eller fredag.",
                .suggestions = {
                    {"task", {{"task_description", "Ring til Peter fra Jysk Tagteknik og aftal levering"},
                              {"priority", "medium"}}, 1},
                }}}},
        T{.subject = "Momsindberetning 1. kvartal",
          .category = "Regnskab", .labels = {"Regnskab"}, .tags = {"Regnskab"}, .priority = "medium",
          .messages = {
              M{.from = "lone", .minutesAgo = 6 * D,
                .body = "Hej {me}\n\nVi mangler stadig bilag for tre køb i marts for at kunne indberette moms. Listen"
                        " er vedhæftet. Kan du sende dem senest mandag?",
                .summary = "Revisoren mangler tre bilag fra marts til momsindberetningen senest mandag.",
                .files = {{FileKind::Text, "manglende_bilag.txt", "",
                           "Manglende bilag – marts\n\n03.03  Byggecenter Øst   4.312,50 kr.\n11.03  Shell Viby"
                           "        1.086,00 kr.\n24.03  Værktøjshuset      2.499,00 kr.\n",
                           "Liste over tre manglende bilag fra marts."}},
                .suggestions = {
                    {"task", {{"task_description", "Send tre manglende bilag fra marts til Dahl Revision"},
                              {"priority", "medium"}}, 3},
                }},
              M{.from = "me", .minutesAgo = 5 * D + 2 * H,
                .body = "Hej Lone\n\nDe to første er vedhæftet. Kvitteringen fra Værktøjshuset finder jeg i morgen."}}},
        T{.subject = "Gennemgang af årsregnskab 2025",
          .category = "Møde", .labels = {"Regnskab", "Møde"}, .priority = "medium",
          .messages = {
              M{.from = "lone", .minutesAgo = 26 * H,
                .body = "Hej {me} og Søren\n\nLad os tage en gennemgang af årsregnskabet over Teams. Det tager ca. en"
                        " time.\n\nDeltag via Teams: https://teams.example/meet/dahl-holm-2025",
                .summary = "Revisoren inviterer til gennemgang af årsregnskab 2025 over Teams.",
                .meeting = MeetingSpec{.days = 6, .hour = 10, .minutes = 60, .location = "Microsoft Teams-møde"},
                .unread = true}}},
        T{.subject = "Vagtplan uge 15", .category = "Intern", .labels = {"Intern"}, .priority = "low",
          .messages = {
              M{.from = "soren", .minutesAgo = 3 * D + 5 * H,
                .body = "Hej {me}\n\nKasper og jeg tager Vibyvej mandag-onsdag, så kan Ali tage carporten i Egå."
                        " Husk at bestille container til Vibyvej.",
                .summary = "Søren foreslår vagtplan for uge 15 og minder om container til Vibyvej."},
              M{.from = "me", .minutesAgo = 3 * D + 3 * H, .body = "Fint – container er bestilt til mandag kl. 7."}}},
        T{.subject = "Materialeliste – terrasse Tranbjerg", .category = "Intern", .labels = {"Intern"},
          .priority = "medium", .starred = true,
          .messages = {
              M{.from = "kasper", .minutesAgo = 30 * H,
                .body = "Her er materialelisten til terrassen i Tranbjerg. Den skal bestilles hos Nordisk Trælast i"
                        " dag, hvis vi skal starte mandag.",
                .summary = "Kasper har sendt materialelisten til terrassen i Tranbjerg; den skal bestilles i dag.",
                .files = {{FileKind::Text, "materialeliste_terrasse_tranbjerg.txt", "",
                           "Materialeliste – terrasse Tranbjerg (32 m²)\n\nTerrassebrædder lærk 28x145: 240 lbm\n"
                           "Strøer trykimp. 45x95: 96 lbm\nBjælker trykimp. 45x195: 36 lbm\nStolpesko: 18 stk.\n"
                           "Terrasseskruer A4 5x60: 2.000 stk.\nFiberdug: 35 m²\n",
                           "Materialer til en terrasse på 32 m² i lærk."}},
                .suggestions = {
                    {"task", {{"task_description", "Send materialeliste til Nordisk Trælast"}, {"priority", "high"}}, 0},
                }}}},
        T{.subject = "Materialeliste – terrasse Tranbjerg", .category = "Leverandør",
          .labels = {"Leverandør", "Ordrebekræftelse"}, .priority = "low",
          .messages = {
              M{.from = "me", .minutesAgo = 230 + 120,
                .body = "Hej\n\nVi vil gerne bestille nedenstående til levering fredag på Tranbjerg Hovedgade 54.",
                .forward = true},
              M{.from = "traelast", .minutesAgo = 230,
                .body = "Tak for din ordre. Ordren er registreret som nr. 448812 og leveres fredag mellem 7 og 9."
                        " Ordrebekræftelsen er vedhæftet.",
                .summary = "Nordisk Trælast bekræfter ordre 448812 med levering fredag kl. 7-9.",
                .files = {{FileKind::Pdf, "Ordrebekraeftelse_448812.pdf", "Ordrebekræftelse 448812",
                           "Levering: fredag kl. 7-9, Tranbjerg Hovedgade 54\nTerrassebrædder lærk 28x145: 240 lbm\n"
                           "Strøer og bjælker trykimp.\nSkruer og beslag\nI alt inkl. moms: 38.412,00 kr.",
                           "Ordrebekræftelse på terrassematerialer til 38.412 kr. med levering fredag."}}}}},
        T{.subject = "Ansøgning: Tømrerlærling", .category = "Ansøgning", .labels = {"Ansøgning"},
          .priority = "low",
          .messages = {
              M{.from = "mikkel", .minutesAgo = 4 * D + 7 * H,
                .body = "Kære Holm & Søn\n\nJeg hedder Mikkel, er 18 år og går på grundforløbet på Aarhus Tech. Jeg"
                        " søger en læreplads som tømrer fra august. Mit CV er vedhæftet.\n\nJeg har været i praktik"
                        " hos en tømrer i Odder og er glad for at arbejde med hænderne.",
                .summary = "Mikkel Jensen (18) søger læreplads som tømrer fra august; CV vedhæftet.",
                .files = {{FileKind::Pdf, "Mikkel_Jensen_CV.pdf", "CV – Mikkel Jensen",
                           "Uddannelse: grundforløb tømrer, Aarhus Tech (2025-2026)\nPraktik: Odder Tømrer og Snedker,"
                           " 4 uger\nKørekort: B\nInteresser: håndbold, friluftsliv",
                           "CV for en 18-årig tømrerelev på grundforløbet med praktik fra Odder."}}}}},
        T{.subject = "Tak for det flotte arbejde", .category = "Kunde", .labels = {"Kunde"}, .priority = "low",
          .starred = true,
          .messages = {
              M{.from = "birgit", .minutesAgo = 13 * D,
                .body = "Kære alle hos Holm & Søn\n\nTusind tak for de nye døre og gulvet i stuen. Det er blevet så"
                        " flot, og I efterlod alt ryddeligt. Jeg har givet jer 5 stjerner.",
                .summary = "Birgit Sørensen takker for døre og gulv og har givet 5 stjerner."}}},
    };
    // Shared by reference like people(); callers never get a copy.
    return list;
}

namespace {

// Builds one NewsletterIssue from its parts: subject, headline, intro, exactly three articles of
// two strings each, and a summary. The fixed array sizes mean an issue cannot have more or fewer
// than three articles without changing this signature.
NewsletterIssue issue(const char *subject, const char *headline, const char *intro,
                      std::array<std::array<const char *, 2>, 3> articles, const char *summary)
{
    // Brace initialisation fills members in declaration order, so reordering NewsletterIssue's
    // members would silently shift these strings.
    return {subject, headline, intro, articles, summary};
}

} // namespace

// Returns the newsletter senders with their issues, built once on first call.
const std::vector<NewsletterSpec> &newsletters()
{
    // Four senders with one or two issues each. Each sender is a positional aggregate of strings,
    // an english flag and a minute offset; newsletterHtml reads its key, senderName, host and
    // english. Article pairs are a title and a line of text, shown in the article list and again
    // in the two-column table. Subjects contain {n}, which fillJob does not touch.
    static const std::vector<NewsletterSpec> list = {
        {"traeogbyg", "Træ & Byg Nyt", "nyhedsbrev@traeogbyg-nyt.dk", "nyhed.traeogbyg-nyt.dk", false, "Newsletter",
         20 * H,
         {issue("Træ & Byg Nyt uge {n}: Nye regler for brandsikring", "Nye regler for brandsikring i etageboliger",
                "Fra 1. juli skærpes kravene til brandadskillelse i træbyggeri. Her er det, du skal vide.",
                {{{"Brandkrav i træbyggeri", "Bygningsreglementet skærper kravene til lejlighedsskel i træ."},
                  {"Prisindeks for konstruktionstræ", "Prisen på C24 faldt 3 % i første kvartal."},
                  {"Lærlingeprisen 2026", "Nominer din lærling inden udgangen af måneden."}}},
                "Nyhedsbrev om skærpede brandkrav i træbyggeri, træpriser og lærlingeprisen."),
          issue("Træ & Byg Nyt uge {n}: Sådan undgår du fugt i krybekælderen", "Fugt i krybekælderen",
                "Tre løsninger, der virker – og én, der ikke gør.",
                {{{"Ventilation eller affugtning?", "Vi har testet fire løsninger i et parcelhus fra 1970."},
                  {"Ny standard for terrasser", "DS-vejledning om afstand mellem brædder og strøer."},
                  {"Messe i Fredericia", "Byggeriets største messe åbner i september."}}},
                "Nyhedsbrev om fugt i krybekældre, terrassestandard og messe i Fredericia.")}},
        {"fagblad", "Byggeriets Fagblad", "redaktion@byggeriets-fagblad.dk", "byggeriets-fagblad.dk", false,
         "Newsletter", 3 * D + 2 * H,
         {issue("Ugens byggenyt: Ordrebøgerne fyldes igen", "Ordrebøgerne fyldes igen",
                "Flere mindre tømrervirksomheder melder om travlhed frem mod sommeren.",
                {{{"Renoveringsbølge i parcelhuse", "Energitilskud driver efterspørgslen på vinduer og isolering."},
                  {"Mangel på svende", "Hver tredje virksomhed har svært ved at rekruttere."},
                  {"Digital byggesagsbehandling", "Kommunerne halverer sagsbehandlingstiden."}}},
                "Fagnyt om fyldte ordrebøger, mangel på svende og hurtigere byggesager.")}},
        {"toolpro", "ToolPro Weekly", "news@toolpro-weekly.example", "toolpro-weekly.example", true, "Marketing",
         1 * D + 7 * H,
         {issue("ToolPro Weekly: 30% off cordless saws this week", "Cordless saws – 30% off",
                "Our biggest spring sale: plunge saws, mitre saws and batteries.",
                {{{"18V plunge saw kit", "Now EUR 389 (was EUR 559)."},
                  {"Mitre saw 254 mm", "Now EUR 449 (was EUR 629)."},
                  {"5.0 Ah battery twin pack", "Now EUR 129 (was EUR 189)."}}},
                "Marketing mail with spring discounts on cordless saws and batteries."),
          issue("ToolPro Weekly: New laser levels in stock", "Green-beam laser levels",
                "Brighter lines, longer range – now in stock.",
                {{{"Cross-line laser 30 m", "Now EUR 219."},
                  {"Rotary laser kit", "Now EUR 799."},
                  {"Tripod 2.9 m", "Now EUR 59."}}},
                "Marketing mail about new laser levels.")}},
        {"traelast-tilbud", "Nordisk Trælast", "tilbud@nordisktraelast.dk", "nordisktraelast.dk", false, "Marketing",
         4 * D + 8 * H,
         {issue("Ugens tilbud: Terrassebrædder i lærk fra 29,95 kr./lbm", "Klar til terrassesæsonen",
                "Skarpe priser på terrassebrædder, skruer og beslag – kun for erhvervskunder.",
                {{{"Lærk 28x145", "29,95 kr./lbm (før 36,95)"},
                  {"Terrasseskruer A4, 500 stk.", "249,00 kr. (før 329,00)"},
                  {"Stolpesko varmforzinket", "39,95 kr./stk."}}},
                "Tilbudsavis med terrassebrædder i lærk, skruer og beslag.")}},
    };
    return list;
}

// Returns invoice-style message templates, built once on first call.
const std::vector<InvoiceSpec> &invoices()
{
    // Three templates, each starting with a key found in people(); two share the same key. Next
    // come strings for a subject, an attachment file name, a body and a summary, which use {n} and
    // {amount} placeholders. Then come a category, an extra string that may be nullptr, and four
    // numbers. Because that slot can be nullptr, it must be checked before a std::string is built
    // from it.
    static const std::vector<InvoiceSpec> list = {
        {"byggecenter", "Faktura {n} fra Byggecenter Øst", "Faktura_{n}.pdf",
         "Kære kunde\n\nVedhæftet finder du faktura nr. {n} på {amount}. Beløbet trækkes via Betalingsservice ved"
         " forfald.\n\nSpørgsmål til fakturaen kan rettes til bogholderiet.",
         "Faktura {n} fra Byggecenter Øst på {amount}.", "Faktura", nullptr, 58210, 12, 6, 9 * H},
        {"traelast", "Faktura {n} – Nordisk Trælast A/S", "NT_Faktura_{n}.pdf",
         "Hej\n\nHermed faktura {n} på {amount} for jeres seneste levering. Betalingsbetingelser: netto 30 dage.",
         "Faktura {n} fra Nordisk Trælast på {amount}.", "Faktura", nullptr, 301120, 8, 9, 2 * D + 3 * H},
        {"traelast", "Ordrebekræftelse {n}", "Ordrebekraeftelse_{n}.pdf",
         "Tak for din ordre. Ordren er registreret som nr. {n} på {amount} og leveres som aftalt.",
         "Ordrebekræftelse {n} fra Nordisk Trælast på {amount}.", "Ordrebekræftelse", "Ordrer", 448700, 10, 5,
         1 * D + 6 * H},
    };
    return list;
}

// Returns automated notices, built once on first call.
const std::vector<NoticeSpec> &notifications()
{
    // Five notices, each with its own key, sender name, address, subject, body, summary, a
    // category and three numbers. Besides ordinary notifications, the categories include one
    // "Phishing" and one "Spam" sample. Only the first notice uses {amount}, in its subject, body
    // and summary.
    static const std::vector<NoticeSpec> list = {
        {"bank", "Nordbank Erhverv", "notifikation@nordbank-erhverv.example", "Indbetaling modtaget: {amount}",
         "Der er indsat {amount} på konto 7788-0012345 (Holm & Søn Tømrer ApS).\n\nLog på Nordbank Erhverv for at se"
         " detaljer. Denne mail kan ikke besvares.",
         "Indbetaling på {amount} modtaget på erhvervskontoen.", "Notifikation", 12, 5, 7 * H},
        {"digitalpost", "Digital Post", "ingen-svar@digitalpost.example", "Du har modtaget ny digital post",
         "Du har modtaget en ny meddelelse fra Skattestyrelsen i din digitale postkasse.\n\nLog på med MitID for at"
         " læse den.",
         "Ny meddelelse fra Skattestyrelsen i den digitale postkasse.", "Notifikation", 4, 14, 2 * D},
        {"review", "Anmeldelser.dk", "no-reply@anmeldelser.example", "Ny anmeldelse: 5 stjerner til Holm & Søn",
         "En kunde har givet jer 5 stjerner: \"Punktlige, ryddelige og et flot resultat.\"\n\nSvar på anmeldelsen"
         " på jeres virksomhedsprofil.",
         "Ny 5-stjernet anmeldelse af virksomheden.", "Notifikation", 3, 11, 12 * D},
        {"phishing", "Microsoft 365 Support", "no-reply@m365-account-verify.example",
         "Din postkasse er næsten fuld – bekræft din konto",
         "Kære bruger\n\nDin postkasse har nået 98 % af sin kapacitet. Bekræft din konto inden 24 timer, ellers"
         " slettes dine e-mails.\n\nBekræft her: http://m365-account-verify.example/login\n\nMicrosoft 365 Team",
         "Sandsynligt phishingforsøg, der udgiver sig for at være Microsoft 365.", "Phishing", 2, 9, 3 * D + 4 * H},
        {"spam", "Byggevare Lageret", "salg@byggevare-lageret.example", "Billige LED-projektører – kun i dag!!!",
         "KÆMPE UDSALG!!! LED-projektører 50W til kun 49 kr. Begrænset antal – bestil nu!",
         "Reklame for billige LED-projektører.", "Spam", 4, 6, 2 * D + 9 * H},
    };
    return list;
}

// Fifteen inquirers, each with a name, an address, a phone and a flag. The flag is false for the
// first twelve and true for the last three, which are also the only ones with phones in
// international form.
const std::vector<Inquirer> kInquirers = {
    {"Hanne Skov", "hanne.skov@skovmail.dk", "Tlf. 23 45 11 09", false},
    {"Morten Vestergaard", "morten.v@vestergaard.dk", "Tlf. 51 88 20 14", false},
    {"Camilla Friis", "camilla.friis@friis-familien.dk", "Tlf. 60 12 93 27", false},
    {"Rasmus Bech", "rasmus@bech-hus.dk", "Tlf. 28 40 61 75", false},
    {"Ida Thomsen", "ida.thomsen@postboks.dk", "Tlf. 42 19 80 56", false},
    {"Peter Lauridsen", "p.lauridsen@lauridsen-net.dk", "Tlf. 31 66 04 83", false},
    {"Mette Bonde", "mette.bonde@bondehjem.dk", "Tlf. 27 73 52 10", false},
    {"Kristian Dam", "kristian.dam@dam-online.dk", "Tlf. 40 81 37 92", false},
    {"Louise Brandt", "louise.brandt@brandtmail.dk", "Tlf. 22 58 74 61", false},
    {"Niels Overgaard", "niels@overgaard-gaard.dk", "Tlf. 86 91 40 22", false},
    {"Emma Kjær", "emma.kjaer@kjaer-post.dk", "Tlf. 53 20 67 18", false},
    {"Jonas Holt", "jonas.holt@holtnet.dk", "Tlf. 61 35 09 44", false},
    {"Sarah Mitchell", "sarah.mitchell@mitchell-home.example", "+45 50 12 33 80", true},
    {"Lukas Weber", "lukas.weber@weber-family.example", "+45 71 90 44 12", true},
    {"Olivia Grant", "olivia.grant@grantmail.example", "+45 42 70 18 65", true},
};

// Twelve jobs, each a Danish phrase followed by the same job in English, both worded to sit
// mid-sentence where {job} stands in the inquiry templates.
const std::vector<Job> kJobs = {
    {"udskiftning af hoveddør", "replacing the front door"},
    {"nyt trægulv i stuen", "a new wooden floor in the living room"},
    {"efterisolering af loftet", "insulating the loft"},
    {"en ny terrasse i lærk", "a new larch terrace"},
    {"montering af nyt køkken", "fitting a new kitchen"},
    {"en skydedørsgarderobe", "a sliding-door wardrobe"},
    {"nye indvendige døre", "new interior doors"},
    {"udskiftning af vinduer", "replacing windows"},
    {"et nyt plankeværk", "a new wooden fence"},
    {"en carport med redskabsrum", "a carport with a shed"},
    {"nyt undertag", "a new roof underlay"},
    {"en overdækket terrasse", "a covered terrace"},
};

// Twelve towns, used for {town} in the inquiry templates.
const std::vector<std::string> kTowns = {"Aarhus V", "Viby J",  "Højbjerg", "Risskov",  "Egå",     "Lystrup",
                                         "Skødstrup", "Hasselager", "Tilst", "Brabrand", "Åbyhøj", "Malling"};

// Danish opening mails. Each uses {job} and {town} exactly once, and fillJob fills both.
const std::vector<std::string> kInquiryDa = {
    "Hej\n\nVi kunne godt tænke os et tilbud på {job} i vores hus i {town}. Hvornår har I tid til at kigge forbi?",
    "Hej Holm & Søn\n\nEn nabo har anbefalet jer. Vi skal have lavet {job} og vil gerne høre, hvad det cirka koster,"
    " og hvornår I kan gå i gang.\n\nVi bor i {town}.",
    "Goddag\n\nJeg søger en tømrer til {job}. Huset ligger i {town}. Kan I give et uforpligtende tilbud?",
};
// English openings with the same two placeholders; the first one names the town before the job.
const std::vector<std::string> kInquiryEn = {
    "Hello\n\nWe live in {town} and are looking for a carpenter for {job}. Could you give us a quote?",
    "Hi there\n\nA colleague recommended you. We need help with {job} at our house in {town}. When would you be"
    " available for a visit?",
};
// Danish replies that use {them} but not {job} or {town}, so fillJob leaves them as they are.
const std::vector<std::string> kAnswerDa = {
    "Hej {them}\n\nTak for henvendelsen. Vi kommer gerne forbi og ser på opgaven. Passer det på tirsdag"
    " eftermiddag?",
    "Hej {them}\n\nTak for din mail. Vi har tid i slutningen af næste måned. Jeg ringer dig op i morgen, så vi kan"
    " aftale en besigtigelse.",
};
const std::vector<std::string> kAnswerEn = {
    "Dear {them}\n\nThank you for your enquiry. We would be happy to come by – would Tuesday afternoon suit you?",
};
// Closing replies with no placeholders, Danish here and English below.
const std::vector<std::string> kThanksDa = {
    "Tirsdag passer fint. Vi ses.", "Tak for hurtigt svar – vi glæder os til at høre fra dig.",
    "Det lyder godt. Jeg er hjemme hele dagen.",
};
const std::vector<std::string> kThanksEn = {"Tuesday works well for us. See you then.",
                                            "Great, thank you for the quick reply."};

// Returns a copy of `text` with every {job} replaced by `job`, then every {town} by `town`; a text
// with neither comes back unchanged.
std::string fillJob(const std::string &text, const std::string &job, const std::string &town)
{
    std::string out = text;
    // Keys are handled in this order, so a job phrase that itself contained "{town}" would be
    // filled in the second pass.
    for (const auto &[key, value] : {std::pair<std::string, std::string>{"{job}", job}, {"{town}", town}}) {
        // Each search resumes just after the inserted value, so a value holding its own key is not
        // expanded again and the loop ends. For "x {job} y {job}" with job "tak", the first key is
        // replaced at 2, the search resumes at 5 and finds the second key at 8.
        for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
            out.replace(at, key.size(), value);
    }
    return out;
}

// Writes the number with a dot between each group of three digits, counted from the right, as
// Danish amounts are written.
std::string thousands(int value)
{
    const std::string digits = std::to_string(value);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A dot goes before digit i when the count of digits from i to the end is a multiple of
        // three. For "148500" that is i = 3, giving "148.500"; for "58210", i = 2 gives "58.210".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back('.');
        out.push_back(digits[i]);
    }
    return out;
}

// Renders one issue as a table-based HTML mail. It holds a header image, the headline and intro,
// three articles with images and links, and a table repeating those articles as rows. After them
// come a button, a footer with an unsubscribe link and a final 1 by 1 image. `key` is separate
// from n.key: n.key picks only the header image, while `key` names the article images and links,
// the unsubscribe query and the 1 by 1 image.
std::string newsletterHtml(const NewsletterSpec &n, const NewsletterIssue &issue, const std::string &key)
{
    // Every link and image is absolute on n.host over https. Host and key go into URLs and
    // attributes as given, so they must hold nothing that needs escaping; only the sender name and
    // issue text pass through htmlEscape.
    const std::string base = std::string("https://") + n.host;
    // The accent colour follows the english flag and is reused for links, the table header row and
    // the button.
    const std::string colour = n.english ? "#1d3557" : "#3d5a40";
    // The outer table spans the width with the page background. The inner one is 600 pixels wide
    // with inline styles, and the header image is 600 by 160. The style block sets only the link
    // colour and the .btn class.
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
        "<style>a{color:"
        + colour
        + "}.btn{display:inline-block;padding:10px 18px;border-radius:4px;color:#fff;text-decoration:none}</style>"
          "</head><body style=\"margin:0;background:#f1efe9\"><table role=\"presentation\" width=\"100%\""
          " cellpadding=\"0\" cellspacing=\"0\" style=\"background:#f1efe9\"><tr><td align=\"center\">"
          "<table role=\"presentation\" width=\"600\" cellpadding=\"0\" cellspacing=\"0\" style=\"background:#ffffff;"
          "font-family:Arial,Helvetica,sans-serif;color:#2b2b2b\"><tr><td><img src=\""
        + base + "/img/header-" + n.key + ".jpg\" width=\"600\" height=\"160\" alt=\"" + htmlEscape(n.senderName)
        + "\" style=\"display:block;width:100%;height:auto;border:0\"></td></tr><tr><td style=\"padding:24px\">"
          "<h1 style=\"font-size:22px;margin:0 0 12px\">"
        + htmlEscape(issue.headline) + "</h1><p style=\"font-size:15px;line-height:1.5\">" + htmlEscape(issue.intro)
        + "</p></td></tr><tr><td style=\"padding:0 24px\"><table role=\"presentation\" width=\"100%\""
          " cellpadding=\"0\" cellspacing=\"0\">";
    // k numbers the articles from 1, so a key "abc" gives images abc-1.jpg to abc-3.jpg and
    // article links ending in abc-1 to abc-3.
    int k = 0;
    for (const auto &article : issue.articles) {
        ++k;
        // Each row pairs a 160 by 110 image with the escaped title and text and a read-more link
        // whose label follows the english flag.
        html += "<tr><td width=\"170\" valign=\"top\" style=\"padding:0 16px 20px 0\"><img src=\"" + base + "/img/"
            + key + "-" + std::to_string(k) + ".jpg\" width=\"160\" height=\"110\" alt=\"\" style=\"display:block;"
            "border-radius:4px\"></td><td valign=\"top\" style=\"padding-bottom:20px\"><h2 style=\"font-size:17px;"
            "margin:0 0 6px\">"
            + htmlEscape(article[0]) + "</h2><p style=\"margin:0 0 8px;font-size:14px;line-height:1.5\">"
            + htmlEscape(article[1]) + "</p><a href=\"" + base + "/artikel/" + key + "-" + std::to_string(k)
            + "?utm_source=newsletter\">" + (n.english ? "Read more" : "Læs mere") + " &rarr;</a></td></tr>";
    }
    // Second table: a header row in the accent colour with product and offer headings, then one
    // row per article. Each article's title goes left and its text right, so the article text
    // doubles as the offer column.
    html += "</table></td></tr><tr><td style=\"padding:8px 24px 24px\"><table role=\"presentation\" width=\"100%\""
            " cellpadding=\"8\" cellspacing=\"0\" style=\"border-collapse:collapse;font-size:14px\"><tr style=\""
            "background:"
        + colour + ";color:#ffffff\"><th align=\"left\">" + (n.english ? "Product" : "Produkt")
        + "</th><th align=\"right\">" + (n.english ? "Offer" : "Tilbud") + "</th></tr>";
    for (const auto &article : issue.articles) {
        html += "<tr style=\"border-bottom:1px solid #e4e0d8\"><td>" + htmlEscape(article[0])
            + "</td><td align=\"right\">" + htmlEscape(article[1]) + "</td></tr>";
    }
    // Closes with the centred button to the campaign page, then the footer naming n.host with an
    // unsubscribe link that passes key as u. Last comes a 1 by 1 image under /o/ named after key.
    html += "</table><p style=\"text-align:center;margin:20px 0 0\"><a class=\"btn\" href=\"" + base
        + "/kampagne?utm_source=newsletter\" style=\"background:" + colour + "\">"
        + (n.english ? "Shop now" : "Se alle nyheder")
        + "</a></p></td></tr><tr><td style=\"padding:16px 24px;font-size:12px;color:#777777;background:#faf9f6\">"
        + (n.english ? "You receive this email because you subscribed at " : "Du modtager denne mail, fordi du er"
                                                                              " tilmeldt på ")
        + n.host + ". <a href=\"" + base + "/unsubscribe?u=" + key + "\">"
        + (n.english ? "Unsubscribe" : "Afmeld nyhedsbrev")
        + "</a></td></tr></table></td></tr></table><img src=\"" + base + "/o/" + key
        + ".gif\" width=\"1\" height=\"1\" alt=\"\" style=\"display:block;width:1px;height:1px;border:0\">"
          "</body></html>";
    return html;
}

// Plain-text counterpart of newsletterHtml: headline, intro and each article's title and text,
// separated by blank lines, then an unsubscribe line.
std::string newsletterText(const NewsletterSpec &n, const NewsletterIssue &issue)
{
    // Starting from std::string keeps the whole chain as string concatenation.
    std::string text = std::string(issue.headline) + "\n\n" + issue.intro + "\n\n";
    for (const auto &article : issue.articles)
        text += std::string(article[0]) + "\n" + article[1] + "\n\n";
    // The plain unsubscribe link is the bare /unsubscribe path on n.host, without the u parameter
    // the HTML version adds.
    text += std::string(n.english ? "Unsubscribe: https://" : "Afmeld: https://") + n.host + "/unsubscribe";
    return text;
}

} // namespace velko::mail::demo
