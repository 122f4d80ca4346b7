/*
 * Holds one constant phrase table per reply language, Danish, English, Norwegian, Swedish and
 * German, plus question texts for Danish and English. Every text is a string_view over a string
 * literal, so the references the lookup functions hand out stay valid for the whole run.
 * phrasesFor picks a table by exact language code and falls back to Danish. questionTextsFor gives
 * Danish only for "da" and English for every other code. The tables hold wording only; the
 * placeholders in braces are left as written here for the readers of the tables to fill.
 */
#include "drafts/phrases.h"

namespace velko::drafts {

namespace {

using P = std::pair<std::string_view, std::string_view>;

// The greeting arrays follow the header's register order, neutral, formal, friendly. So index 1 is
// the formal "Kære {name},", while neutral and friendly share "Hej {name},", and the nameless
// greetings repeat "Hej," the same way. The weekdays are lowercase because Danish writes them so
// mid-sentence, which fits meetingDay: "Skal vi sige {day}?" with onsdag reads "Skal vi sige
// onsdag?". validity takes a duration, so "30 dage" gives "Tilbuddet er gældende i 30 dage."
const Phrases kDanish{
    .language = "da",
    .greeting = {"Hej {name},", "Kære {name},", "Hej {name},"},
    .greetingNoName = {"Hej,", "Goddag,", "Hej,"},
    .closing = {"Venlig hilsen", "Med venlig hilsen", "Mange hilsner"},
    .thanksSubject = "Tak for din mail om \"{subject}\".",
    .thanks = "Tak for din mail.",
    .genericQuestion = "Jeg har læst dine spørgsmål og vender tilbage med et fyldestgørende svar hurtigst muligt.",
    .generic = "Jeg har noteret det og vender tilbage, hvis der er noget, vi skal afklare.",
    .acknowledge = "Jeg bekræfter hermed, at vi har modtaget din mail. Vi kigger på det og vender tilbage hurtigst muligt.",
    .decline = "Desværre må vi takke nej denne gang, da vi ikke har mulighed for at påtage os opgaven. Jeg håber, du "
               "har forståelse for det.",
    .followUp = "Jeg vil høre, om du har haft mulighed for at se på det, og om der er noget, jeg kan hjælpe med.",
    .requestInfo = "For at kunne give dig et præcist svar har jeg brug for lidt flere oplysninger. Vil du sende mig "
                   "flere detaljer om opgaven, gerne med mål og billeder?",
    .confirm = "Det lyder godt – jeg bekræfter hermed aftalen.",
    .quote = "Vi er glade for din forespørgsel og sender dig et tilbud på opgaven hurtigst muligt.",
    .meetingLink = "Du er velkommen til at vælge et tidspunkt, der passer dig, direkte i min kalender: {link}",
    .meetingProposed = "Tak for forslaget til tidspunkt. Jeg har tjekket min kalender og vender tilbage med en "
                       "bekræftelse – du kan også vælge en ledig tid direkte her: {link}",
    .meetingDay = "Skal vi sige {day}? Hvis det ikke passer, kan du vælge et andet tidspunkt her: {link}",
    .knowledge = "Ud fra vores materiale kan jeg oplyse følgende: {text}",
    .website = "Du kan læse mere på vores hjemmeside: {url}",
    .validity = "Tilbuddet er gældende i {value}.",
    .longer = "Sig endelig til, hvis du har spørgsmål, eller hvis der er andet, jeg kan hjælpe med.",
    .friendly = "Jeg glæder mig til at høre fra dig!",
    .weekdays = {"mandag", "tirsdag", "onsdag", "torsdag", "fredag"},
    .synonyms = {P{"Tak for", "Mange tak for"}, P{"hurtigst muligt", "så snart som muligt"},
                 P{"vender tilbage", "melder tilbage"}, P{"Jeg har noteret det", "Det har jeg noteret mig"},
                 P{"Du er velkommen til at", "Du kan også"}, P{"Desværre", "Beklageligvis"}},
    .formal = {P{"Hej ", "Kære "}, P{"Mange hilsner", "Med venlig hilsen"}, P{"Venlig hilsen", "Med venlig hilsen"},
               P{"Det lyder godt", "Det lyder fornuftigt"}, P{"Hej,", "Goddag,"}, P{"Sig endelig til", "Kontakt mig gerne"}},
};

const Phrases kEnglish{
    .language = "en",
    .greeting = {"Hi {name},", "Dear {name},", "Hi {name},"},
    .greetingNoName = {"Hello,", "Dear Sir or Madam,", "Hi there,"},
    .closing = {"Best regards", "Kind regards", "Best wishes"},
    .thanksSubject = "Thank you for your email about \"{subject}\".",
    .thanks = "Thank you for your email.",
    .genericQuestion = "I have read your questions and will get back to you with a full answer as soon as possible.",
    .generic = "I have made a note of it and will get back to you if there is anything we need to clarify.",
    .acknowledge = "I can confirm that we have received your email. We will look into it and get back to you as soon "
                   "as possible.",
    .decline = "Unfortunately we have to decline this time, as we are not able to take on the job. I hope you "
               "understand.",
    .followUp = "I wanted to check whether you have had a chance to look at it, and whether there is anything I can "
                "help with.",
    .requestInfo = "To give you a precise answer I need a little more information. Could you send me more details "
                   "about the job, ideally with measurements and photos?",
    .confirm = "That sounds good – I hereby confirm the arrangement.",
    .quote = "Thank you for your enquiry. We will send you a quote for the job as soon as possible.",
    .meetingLink = "You are welcome to pick a time that suits you directly in my calendar: {link}",
    .meetingProposed = "Thank you for suggesting a time. I have checked my calendar and will confirm shortly – you "
                       "can also pick a free slot directly here: {link}",
    .meetingDay = "Shall we say {day}? If that does not suit you, you can pick another time here: {link}",
    .knowledge = "Based on our material, I can tell you the following: {text}",
    .website = "You can read more on our website: {url}",
    .validity = "The quote is valid for {value}.",
    .longer = "Please let me know if you have any questions or if there is anything else I can help with.",
    .friendly = "I look forward to hearing from you!",
    .weekdays = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"},
    .synonyms = {P{"Thank you for", "Many thanks for"}, P{"as soon as possible", "shortly"},
                 P{"get back to you", "follow up with you"}, P{"I have made a note of it", "I have noted this"},
                 P{"You are welcome to", "Feel free to"}, P{"Unfortunately", "Regrettably"}},
    .formal = {P{"Hi ", "Dear "}, P{"Best wishes", "Kind regards"}, P{"Best regards", "Kind regards"},
               P{"I'm", "I am"}, P{"Hello,", "Dear Sir or Madam,"}, P{"Thanks", "Thank you"}},
};

// Norwegian table, chosen by the code "no", with the Danish layout. Its formal greeting is "Kjære
// {name},", and its weekdays are lowercase like the Danish ones. Each synonym pair holds one whole
// phrase and one alternative, such as "så snart som mulig" and "snarest". The alternative can be
// shorter than the phrase it replaces.
const Phrases kNorwegian{
    .language = "no",
    .greeting = {"Hei {name},", "Kjære {name},", "Hei {name},"},
    .greetingNoName = {"Hei,", "God dag,", "Hei,"},
    .closing = {"Vennlig hilsen", "Med vennlig hilsen", "Mange hilsener"},
    .thanksSubject = "Takk for e-posten din om \"{subject}\".",
    .thanks = "Takk for e-posten din.",
    .genericQuestion = "Jeg har lest spørsmålene dine og kommer tilbake til deg med et utfyllende svar så snart som "
                       "mulig.",
    .generic = "Jeg har notert meg det og kommer tilbake til deg hvis det er noe vi må avklare.",
    .acknowledge = "Jeg bekrefter herved at vi har mottatt e-posten din. Vi ser på saken og kommer tilbake til deg så "
                   "snart som mulig.",
    .decline = "Dessverre må vi takke nei denne gangen, da vi ikke har mulighet til å påta oss oppdraget. Jeg håper "
               "du har forståelse for det.",
    .followUp = "Jeg ville høre om du har hatt anledning til å se på det, og om det er noe jeg kan hjelpe med.",
    .requestInfo = "For å kunne gi deg et presist svar trenger jeg litt mer informasjon. Kan du sende meg flere "
                   "detaljer om oppdraget, gjerne med mål og bilder?",
    .confirm = "Det høres bra ut – jeg bekrefter herved avtalen.",
    .quote = "Takk for henvendelsen. Vi sender deg et tilbud på oppdraget så snart som mulig.",
    .meetingLink = "Du er velkommen til å velge et tidspunkt som passer deg, direkte i kalenderen min: {link}",
    .meetingProposed = "Takk for forslaget til tidspunkt. Jeg har sjekket kalenderen min og kommer tilbake med en "
                       "bekreftelse – du kan også velge en ledig tid direkte her: {link}",
    .meetingDay = "Skal vi si {day}? Hvis det ikke passer, kan du velge et annet tidspunkt her: {link}",
    .knowledge = "Ut fra vårt materiale kan jeg opplyse følgende: {text}",
    .website = "Du kan lese mer på nettsiden vår: {url}",
    .validity = "Tilbudet gjelder i {value}.",
    .longer = "Si gjerne fra hvis du har spørsmål, eller hvis det er noe annet jeg kan hjelpe med.",
    .friendly = "Jeg gleder meg til å høre fra deg!",
    .weekdays = {"mandag", "tirsdag", "onsdag", "torsdag", "fredag"},
    .synonyms = {P{"Takk for", "Tusen takk for"}, P{"så snart som mulig", "snarest"},
                 P{"kommer tilbake", "gir beskjed"}, P{"Jeg har notert meg det", "Det har jeg notert meg"},
                 P{"Du er velkommen til å", "Du kan også"}, P{"Dessverre", "Beklageligvis"}},
    .formal = {P{"Hei ", "Kjære "}, P{"Mange hilsener", "Med vennlig hilsen"}, P{"Vennlig hilsen", "Med vennlig hilsen"},
               P{"Det høres bra ut", "Det høres fornuftig ut"}, P{"Hei,", "God dag,"}, P{"Si gjerne fra", "Ta gjerne kontakt"}},
};

// Swedish table, chosen by the code "sv". The formal greeting is "Bästa {name},", and offers are
// called "offert" here rather than "tilbud". Its formal list starts with its closing pairs rather
// than with the sentence pairs, a different order from the other tables. The weekdays are
// lowercase as Swedish writes them mid-sentence.
const Phrases kSwedish{
    .language = "sv",
    .greeting = {"Hej {name},", "Bästa {name},", "Hej {name},"},
    .greetingNoName = {"Hej,", "Goddag,", "Hej,"},
    .closing = {"Vänliga hälsningar", "Med vänliga hälsningar", "Många hälsningar"},
    .thanksSubject = "Tack för ditt mejl om \"{subject}\".",
    .thanks = "Tack för ditt mejl.",
    .genericQuestion = "Jag har läst dina frågor och återkommer med ett utförligt svar så snart som möjligt.",
    .generic = "Jag har noterat det och återkommer om det är något vi behöver reda ut.",
    .acknowledge = "Jag bekräftar härmed att vi har tagit emot ditt mejl. Vi tittar på det och återkommer så snart som "
                   "möjligt.",
    .decline = "Tyvärr måste vi tacka nej den här gången, eftersom vi inte har möjlighet att åta oss uppdraget. Jag "
               "hoppas att du har förståelse för det.",
    .followUp = "Jag ville höra om du har haft möjlighet att titta på det, och om det finns något jag kan hjälpa till "
                "med.",
    .requestInfo = "För att kunna ge dig ett exakt svar behöver jag lite mer information. Kan du skicka mer "
                   "information om uppdraget, gärna med mått och bilder?",
    .confirm = "Det låter bra – jag bekräftar härmed överenskommelsen.",
    .quote = "Tack för din förfrågan. Vi skickar en offert på uppdraget så snart som möjligt.",
    .meetingLink = "Du är välkommen att välja en tid som passar dig direkt i min kalender: {link}",
    .meetingProposed = "Tack för förslaget på tid. Jag har kollat min kalender och återkommer med en bekräftelse – du "
                       "kan också välja en ledig tid direkt här: {link}",
    .meetingDay = "Ska vi säga {day}? Om det inte passar kan du välja en annan tid här: {link}",
    .knowledge = "Utifrån vårt material kan jag berätta följande: {text}",
    .website = "Du kan läsa mer på vår webbplats: {url}",
    .validity = "Offerten gäller i {value}.",
    .longer = "Hör gärna av dig om du har frågor eller om det finns något annat jag kan hjälpa till med.",
    .friendly = "Jag ser fram emot att höra från dig!",
    .weekdays = {"måndag", "tisdag", "onsdag", "torsdag", "fredag"},
    .synonyms = {P{"Tack för", "Stort tack för"}, P{"så snart som möjligt", "snarast"},
                 P{"återkommer", "hör av mig"}, P{"Jag har noterat det", "Det har jag noterat"},
                 P{"Du är välkommen att", "Du kan också"}, P{"Tyvärr", "Beklagligtvis"}},
    .formal = {P{"Hej ", "Bästa "}, P{"Många hälsningar", "Med vänliga hälsningar"},
               P{"Vänliga hälsningar", "Med vänliga hälsningar"}, P{"Det låter bra", "Det låter rimligt"}, P{"Hej,", "Goddag,"},
               P{"Hör gärna av dig", "Kontakta mig gärna"}},
};

// German table, chosen by "de". It addresses the reader with the formal Sie in every sentence, so
// even the neutral texts read formal. Its formal greeting with a name is "Guten Tag {name},", and
// without one it is "Sehr geehrte Damen und Herren,". meetingDay reads "am {day}", so a
// capitalised weekday such as Mittwoch fills it directly: "Wie wäre es am Mittwoch?".
const Phrases kGerman{
    .language = "de",
    .greeting = {"Hallo {name},", "Guten Tag {name},", "Hallo {name},"},
    .greetingNoName = {"Hallo,", "Sehr geehrte Damen und Herren,", "Hallo,"},
    .closing = {"Viele Grüße", "Mit freundlichen Grüßen", "Herzliche Grüße"},
    .thanksSubject = "Vielen Dank für Ihre E-Mail zu \"{subject}\".",
    .thanks = "Vielen Dank für Ihre E-Mail.",
    .genericQuestion = "Ich habe Ihre Fragen gelesen und melde mich so bald wie möglich mit einer ausführlichen "
                       "Antwort.",
    .generic = "Ich habe es mir notiert und melde mich, falls noch etwas zu klären ist.",
    .acknowledge = "Hiermit bestätige ich, dass wir Ihre E-Mail erhalten haben. Wir sehen uns die Sache an und melden "
                   "uns so bald wie möglich.",
    .decline = "Leider müssen wir dieses Mal absagen, da wir den Auftrag nicht übernehmen können. Ich hoffe auf Ihr "
               "Verständnis.",
    .followUp = "Ich wollte nachfragen, ob Sie schon Gelegenheit hatten, es sich anzusehen, und ob ich Ihnen bei etwas "
                "helfen kann.",
    .requestInfo = "Um Ihnen eine genaue Antwort geben zu können, benötige ich noch einige Informationen. Könnten Sie "
                   "mir weitere Details zum Auftrag schicken, gerne mit Maßen und Fotos?",
    .confirm = "Das klingt gut – hiermit bestätige ich die Vereinbarung.",
    .quote = "Vielen Dank für Ihre Anfrage. Wir senden Ihnen so bald wie möglich ein Angebot für den Auftrag.",
    .meetingLink = "Sie können gerne direkt in meinem Kalender einen passenden Termin wählen: {link}",
    .meetingProposed = "Vielen Dank für Ihren Terminvorschlag. Ich habe meinen Kalender geprüft und melde mich mit "
                       "einer Bestätigung – Sie können auch direkt hier einen freien Termin wählen: {link}",
    .meetingDay = "Wie wäre es am {day}? Falls das nicht passt, können Sie hier einen anderen Termin wählen: {link}",
    .knowledge = "Aus unseren Unterlagen kann ich Ihnen Folgendes mitteilen: {text}",
    .website = "Mehr dazu finden Sie auf unserer Website: {url}",
    .validity = "Das Angebot gilt für {value}.",
    .longer = "Sprechen Sie mich gerne an, wenn Sie Fragen haben oder ich Ihnen anderweitig helfen kann.",
    .friendly = "Ich freue mich, von Ihnen zu hören!",
    .weekdays = {"Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag"},
    .synonyms = {P{"Vielen Dank für", "Herzlichen Dank für"}, P{"so bald wie möglich", "zeitnah"},
                 P{"melde mich", "komme auf Sie zu"}, P{"Ich habe es mir notiert", "Das habe ich mir notiert"},
                 P{"Sie können gerne", "Alternativ können Sie"}, P{"Leider", "Bedauerlicherweise"}},
    .formal = {P{"Hallo ", "Guten Tag "}, P{"Herzliche Grüße", "Mit freundlichen Grüßen"},
               P{"Viele Grüße", "Mit freundlichen Grüßen"}, P{"Das klingt gut", "Das klingt sinnvoll"}, P{"Hallo,", "Sehr geehrte Damen und Herren,"},
               P{"Sprechen Sie mich gerne an", "Kontaktieren Sie mich gerne"}},
};

// Exactly two entries, Danish at index 0 and English at index 1; questionTextsFor relies on that
// order. Each option list sits next to its question: days for meetingDay, prices for offerPrice,
// validities for offerValidity and directions for replyDirection. The directions keep the order
// yes, decline, ask for more. The booking option has a separate lowercase value and a capitalised
// label, matching how the days are stored as values.
const std::array<QuestionTexts, 2> kQuestions{{
    {.language = "da",
     .meetingDay = "Hvilken dag vil du foreslå til mødet?",
     .days = {"mandag", "tirsdag", "onsdag", "torsdag", "fredag"},
     .bookingValue = "send mit booking-link",
     .bookingLabel = "Send booking-link",
     .offerPrice = "Hvad skal svaret sige om prisen?",
     .prices = {"Prisen følger efter en besigtigelse", "Et fast tilbud sendes særskilt",
                "Arbejdet afregnes efter medgået tid"},
     .offerValidity = "Hvor længe skal tilbuddet gælde?",
     .validities = {"14 dage", "30 dage", "60 dage"},
     .replyDirection = "Hvad skal svaret gå ud på?",
     .directions = {"Sig ja tak", "Afslå høfligt", "Bed om flere oplysninger"}},
    {.language = "en",
     .meetingDay = "Which day would you like to suggest for the meeting?",
     .days = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday"},
     .bookingValue = "send my booking link",
     .bookingLabel = "Send booking link",
     .offerPrice = "What should the reply say about the price?",
     .prices = {"The price follows after a site visit", "A fixed quote will be sent separately",
                "The work is billed by the hour"},
     .offerValidity = "How long should the quote be valid?",
     .validities = {"14 days", "30 days", "60 days"},
     .replyDirection = "What should the reply say?",
     .directions = {"Say yes, thank you", "Decline politely", "Ask for more information"}},
}};

} // namespace

// Compares the code exactly and case-sensitively with each table's language, in the order Danish,
// English, Norwegian, Swedish, German. So "DA", "da-DK" or an empty code find none of them.
const Phrases &phrasesFor(std::string_view language)
{
    // The pointers go into an initializer_list, so each table is compared in place and no Phrases
    // is copied.
    for (const Phrases *p : {&kDanish, &kEnglish, &kNorwegian, &kSwedish, &kGerman}) {
        if (p->language == language)
            return *p;
    }
    // Anything unmatched gets the Danish table. questionTextsFor differs here: it falls back to
    // English.
    return kDanish;
}

// Picks by a single comparison rather than searching kQuestions.
const QuestionTexts &questionTextsFor(std::string_view language)
{
    // Example: "sv" gets index 1, English, even though phrasesFor has a Swedish table for the same
    // code.
    return language == "da" ? kQuestions[0] : kQuestions[1];
}

// Hands out the whole two-entry array, Danish first, as a reference to the constant table.
const std::array<QuestionTexts, 2> &allQuestionTexts() { return kQuestions; }

} // namespace velko::drafts
