// Seller and buyer chosen by what their blocks hold and what heads them: headings beside or above
// label columns, the issuer's signs, greetings, placeholders and names wrapped in their column.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/einvoice/RecognizeTestLayout.h"

namespace {

using zef::test::TLayoutBuilder;
using zef::test::TRecognizerRun;

// One page and the two names expected from it. Name is printed when a check fails, so it states
// the rule the page stands for.
struct TPartyCase {
  const char* Name;
  std::function<void(TLayoutBuilder&)> Page;
  const char* Seller;  // "" when the page does not name it
  const char* Buyer;
};

TEST(RecognizePartiesByContent, RolesFromHeadingsSignsAndGreetings) {
  const TPartyCase cases[] = {
      {"two unlabelled blocks side by side: the one with the issuer's mail is the seller's",
       [](TLayoutBuilder& b) {
         // Both columns hold a name, a street, a postcode and a country, so neither their form nor
         // their place tells the parties apart. Only the mail address at 742 does.
         b.Add("Crestline Media Inc.", 40, 790).Add("Oakridge Joinery Ltd", 440, 790);
         b.Add("77 High Street", 40, 778).Add("9 Mill Road", 440, 778);
         b.Add("Bristol BS1 4DJ", 40, 766).Add("Bristol BS2 8QT", 440, 766);
         b.Add("United Kingdom", 40, 754).Add("United Kingdom", 440, 754);
         b.Add("accounts@example.com", 40, 742);
         b.Add("Invoice 27.6582", 40, 680, 14);
       },
       "Crestline Media Inc.", "Oakridge Joinery Ltd"},
      {"a Canadian province and postal code after the street on one line",
       [](TLayoutBuilder& b) {
         b.Add("Bluefield Analytics LLC", 160, 660, 16);
         // Lines follow each other every 12 points from 590 down to 530, so no gap marks the end
         // of the address. The buyer's name is the first line of this block, and the larger text
         // at 660 is the seller's.
         b.Add("Kestrel Marine Services", 144, 590).Add("Unit 5, Riverside Park, Toronto, ON M5V 2T6", 144, 578);
         b.Add("Invoice #2027-02718", 144, 566).Add("August 3, 2027", 144, 554);
         b.Add("5 × Installation labour", 144, 542).Add("Subtotal", 144, 530);
       },
       "Bluefield Analytics LLC", "Kestrel Marine Services"},
      // The printer left the first page blank.
      {"a sender line at the head of the page after a blank one",
       [](TLayoutBuilder& b) {
         // The last argument puts the text on the second page. The parties are found only if
         // FindHeadPage passes over the empty first one.
         b.Add("Oakridge Joinery Ltd", 40, 800, 16, false, 1);
         b.Add("77 High Street, Bristol BS1 4DJ · VAT No. GB3248900560", 40, 788, 8, false, 1);
         b.Add("Invoice 2027/FV/9053", 40, 700, 10, false, 1).Add("Text", 40, 600, 10, false, 1);
         b.Add("Text", 40, 500, 10, false, 1);
       },
       "Oakridge Joinery Ltd", ""},
      {"label columns under two headings on one line",
       [](TLayoutBuilder& b) {
         // The buyer stands on the left here, so the headings must decide and not the order. Each
         // heading rules the labels and values below it: 55 and 190 for the buyer, 330 and 465 for
         // the seller.
         b.Add("Informationen zum Käufer", 50, 740, 11).Add("Informationen zum Verkäufer", 320, 740, 11);
         b.Add("Name:", 55, 700).Add("Ma jolie boutique", 190, 700).Add("Firmenname:", 330, 700).Add("Au bon moulin", 465, 700);
         b.Add("PLZ:", 55, 670).Add("69001", 190, 670).Add("PLZ:", 330, 670).Add("84340", 465, 670);
       },
       "Au bon moulin", "Ma jolie boutique"},
      {"headings one above the other; a name wrapped beside its label, its word cut at the edge",
       [](TLayoutBuilder& b) {
         b.Add("Information about the buyer", 55, 760, 11);
         // "Location:" shares the baseline but starts a new pair of label and value, so "Bonn"
         // must not run into the name.
         b.Add("Name:", 60, 735).Add("Herrn Max Mustermann", 140, 735).Add("Location:", 330, 735).Add("Bonn", 410, 735);
         b.Add("ZIP:", 60, 723).Add("53111", 140, 723);
         b.Add("Information about the seller", 55, 690, 11);
         b.Add("Company name:", 60, 665).Add("MVM Musterhafter Versicherungsver", 140, 665);
         // This line has no label and starts at 140 like the value above, so it continues the
         // name. "Versicherungsver" and "ein" are joined without a space because the word was cut
         // at the edge.
         b.Add("ein Musterstadt a.G.", 140, 655);
         b.Add("Address line 1:", 60, 635).Add("Musterstr. 12", 140, 635);
       },
       "MVM Musterhafter Versicherungsverein Musterstadt a.G.", "Herrn Max Mustermann"},
      {"names wrapped around their labels in two columns, the other party's label between",
       [](TLayoutBuilder& b) {
         b.Add("Informationen zum Käufer", 47, 642, 11).Add("Informationen zum Verkäufer", 322, 642, 11);
         b.Add("Käuferreferenz:", 55, 603);
         // The labels stand halfway down their values. The buyer's name at 574 and 562 surrounds
         // its label at 568, and the seller's five lines from 574 to 526 surround theirs at 550. A
         // name therefore also has to be gathered from above its label.
         b.Add("Herrn Max", 190, 574).Add("MVM", 465, 574);
         b.Add("Name:", 55, 568);
         b.Add("Mustermann", 190, 562).Add("Musterhafter", 465, 562);
         b.Add("Firmenname:", 330, 550).Add("Versicherungsver", 465, 550);
         // The buyer's address label at 536 falls between the seller's lines at 538 and 526. It
         // stands in the other column and must not end the seller's name.
         b.Add("Adresszeile 1:", 55, 536).Add("Musterstr. 11", 190, 536).Add("ein Musterstadt", 465, 538);
         b.Add("a.G.", 465, 526);
         b.Add("Adresszeile 2:", 55, 500).Add("Adresszeile 1:", 330, 500).Add("Musterstr. 12", 465, 500);
       },
       "MVM Musterhafter Versicherungsverein Musterstadt a.G.", "Herrn Max Mustermann"},
      {"a mail's greeting names the buyer; a placeholder block names nobody; the name at the head "
       "that the text repeats is the seller's",
       [](TLayoutBuilder& b) {
         b.Add("Pinewood Dental Group", 230, 790, 12);
         // The buyer's name is what remains without the greeting word and the comma.
         b.Add("Hello Kestrel Marine Services,", 60, 723, 16);
         b.Add("Thanks for using Pinewood Dental Group. This is an invoice for", 60, 690, 12);
         b.Add("Amount Due: £5,869.79", 60, 628, 12);
         // The street and postcode look like a real address, but the name in brackets is a blank
         // to be filled in, so the block gives neither party.
         b.Add("[Company Name, LLC]", 230, 120, 10).Add("77 High Street", 240, 108, 10).Add("Bristol BS1 4DJ", 240, 96, 10);
       },
       "Pinewood Dental Group", "Kestrel Marine Services"},
      {"a greeting of nobody in particular names no buyer",
       [](TLayoutBuilder& b) {
         // The greeting has the form of one with a name but addresses no one, and nothing else on
         // the page names a party. Both results stay empty.
         b.Add("Sehr geehrte Damen und Herren,", 60, 600, 10);
         b.Add("wir berechnen Ihnen wie folgt:", 60, 588, 10);
       },
       "", ""},
      {"a name drawn twice for boldness is read once",
       [](TLayoutBuilder& b) {
         // The copies are only 0.3 points apart. Read as separate words they would give "Pinewood
         // Pinewood Dental Dental", which the sentence at 690 does not repeat.
         b.Add("Pinewood", 230, 790, 12).Add("Pinewood", 230.3, 790, 12);
         b.Add("Dental", 280, 790, 12).Add("Dental", 280.3, 790, 12);
         b.Add("Thanks for using Pinewood Dental. This is an invoice.", 60, 690, 12);
       },
       "Pinewood Dental", ""},
      {"Dutch 'Van' heads the seller; a legal form on a line of its own ends the name",
       [](TLayoutBuilder& b) {
         b.Add("Van", 40, 760).Add("Factuur aan", 300, 760);
         // "Van" alone on the line above is a heading, while here the same word opens the name and
         // has to stay in it. The "B.V." below is added after a space, and the street then ends
         // the name.
         b.Add("Van der Berg Installatietechniek", 40, 748).Add("Drukkerij Bakker", 300, 748);
         b.Add("B.V.", 40, 736).Add("Molenlaan 112", 300, 736);
         b.Add("Havenweg 4", 40, 724).Add("3511 LX Utrecht", 300, 724);
         b.Add("1012 AB Amsterdam", 40, 712);
       },
       "Van der Berg Installatietechniek B.V.", "Drukkerij Bakker"},
      {"a sender line that opens with its address has its name right above",
       [](TLayoutBuilder& b) {
         b.Add("Silverbirch Software Inc.", 40, 800, 12);
         b.Add("Unit 5, Riverside Park, Dublin D02 X285 · VAT No. IE5942020281", 40, 788, 8);
         b.Add("Invoice 2027-06780", 40, 700, 10).Add("Text", 40, 600, 10).Add("Text", 40, 500, 10);
       },
       "Silverbirch Software Inc.", ""},
      {"the document's title ends the address block above it",
       [](TLayoutBuilder& b) {
         b.Add("Biuro Rachunkowe Lewandowska", 160, 660, 16);
         b.Add("Piekarnia Zielińska", 144, 590).Add("ul. Przemysłowa 21, 00-950 Warszawa", 144, 578);
         // The title follows the address at the same 12 point distance, so its wording has to end
         // the block. The buyer's name is then the first line of what lies above it.
         b.Add("Faktura VAT #INV/2027/8999", 144, 566).Add("2027-09-12", 144, 554);
         b.Add("1,5 × Transport", 144, 542).Add("Razem netto", 144, 530);
       },
       "Biuro Rachunkowe Lewandowska", "Piekarnia Zielińska"},
  };
  for (const TPartyCase& c : cases) {
    // Each case gets its own page and run, so nothing found on one page can reach the next.
    TLayoutBuilder b;
    c.Page(b);
    TRecognizerRun s(b);
    // Comes before FindParties, since the parties may stand on a later page than the first.
    s.R->FindHeadPage();
    s.R->FindParties();
    // An expected "" means that the field must hold no value, so a wrongly guessed name fails as
    // well as a missed one.
    EXPECT_EQ(s.F(fkSellerName).Value, c.Seller) << c.Name;
    EXPECT_EQ(s.F(fkBuyerName).Value, c.Buyer) << c.Name;
  }
}

}  // namespace
