// Automatic tagging: the tagging job (structure tree and rewritten page contents) and the
// document properties that make a tagged document accessible.
#include <algorithm>
#include <string>
#include <unordered_map>

#include "pdf/access/zefPdf.AutoTag.Detail.h"
#include "pdf/access/zefPdf.AutoTag.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Progress.h"
#include "pdf/pdfa/zefPdf.PdfAConvert.h"
#include "pdf/pdfa/zefPdf.PdfAValidate.h"
#include "pdf/text/zefPdf.Text.h"
#include "pdf/write/zefPdf.Metadata.h"
#include "pdf/write/zefPdf.StructTree.h"
#include "platform/rtl/zefRtl.SysUtils.h"
#include "platform/rtl/zefRtl.Unicode.h"
#include "platform/rtl/zefRtl.Translate.h"

namespace zef::pdf::autotag {

namespace {

// Owner values below zero. kCopy operators get no mark of their own and pass through with the
// bytes around them; kArtifact operators are wrapped as artifacts. Values from 0 up are block
// indices or, where the label flag is set, the index of the marker operator.
constexpr int32_t kCopy = -2;
constexpr int32_t kArtifact = -1;

bool HasStructTree(TpdfDocument* doc) { return doc->ResolveDict(doc->Catalog()->Get("StructTreeRoot")) != nullptr; }

void Append(TBytes& out, const TBytes& data, int32_t a, int32_t b) {
  if (a < b) out.insert(out.end(), data.begin() + a, data.begin() + b);
}

void Append(TBytes& out, std::string_view s) { out.insert(out.end(), s.begin(), s.end()); }

std::string KindLabel(const TTagger::TBlock& b, const TTagger::TPageInfo& page) {
  switch (b.Kind) {
    case TTagger::bkP: return "P";
    case TTagger::bkH: return "H" + std::to_string(b.Level);
    case TTagger::bkListItem: return "LI";
    case TTagger::bkFigure: return "Figure";
    case TTagger::bkArtifact: return "Artifact";
    case TTagger::bkCell: return "TD";
    case TTagger::bkTable: {
      const bool known = b.Table >= 0 && static_cast<size_t>(b.Table) < page.Tables.size();
      const TTagger::TTable* t = known ? page.Tables[static_cast<size_t>(b.Table)].get() : nullptr;
      return Format("Table %dx%d", {t ? t->Rows : 0, t ? t->Cols : 0});
    }
  }
  return "P";
}

// Each side is cut at zero separately, because two negative sides, say -3 and -4, would multiply
// to an area of 12.
double OverlapArea(const TpdfRect& a, const TpdfRect& b) {
  const TpdfRect c = a.Intersect(b);
  return std::max(0.0, c.Right - c.Left) * std::max(0.0, c.Top - c.Bottom);
}

}  // namespace

// Captures and groups page by page, classifies over all pages, then writes. An existing structure
// tree or a page with MCID marks ends the run with a note before WriteStructure is reached. The
// pages are appended to FPages without clearing it, so a tagger is meant for one run.
TpdfAutoTagResult TTagger::Run() {
  FResult = TpdfAutoTagResult();
  if (HasStructTree(FDoc)) {
    AddNote(RtlTrMark("Das Dokument ist bereits getaggt; der vorhandene Strukturbaum bleibt unverändert."));
    return FResult;
  }
  {
    TpdfTextExtractor extractor(FDoc);
    const int32_t count = FDoc->PageCount();
    for (int32_t i = 0; i < count; ++i) {
      PdfProgress(i, count);
      TPageInfo& info = *FPages.emplace_back(std::make_unique<TPageInfo>());
      TpdfPage* page = FDoc->GetPage(i);
      info.Index = i;
      info.PageBox = page->CropBox();
      CapturePage(info, page);
      // One such page stops the tagging of the whole document: RewritePage numbers from 0 on each
      // page and would repeat MCIDs already in the content.
      if (info.Tagged) {
        AddNote(RtlTrFmt("Seite %d enthält bereits markierte Inhalte mit MCID; automatisches Taggen nicht möglich.",
                         {i + 1}));
        return FResult;
      }
      BuildLines(info, page, extractor);
      BuildBlocks(info);
      extractor.ReleasePage(page);
    }
  }
  ClassifyBlocks();

  for (const auto& page : FPages) {
    for (const auto& bp : page->Blocks) {
      const TBlock& b = *bp;
      const std::u16string head = b.Text.substr(0, std::min<size_t>(b.Text.size(), 60));
      FResult.Outline.push_back(Format("S%d %s %.1f%s %d Zeilen: %s",
                                       {page->Index + 1, KindLabel(b, *page), b.Size, b.Bold ? " fett" : "",
                                        static_cast<int32_t>(b.Lines.size()), Utf16ToUtf8(head)}));
    }
  }

  WriteStructure();

  for (const auto& page : FPages) {
    const bool figures = std::any_of(page->Blocks.begin(), page->Blocks.end(),
                                     [](const std::unique_ptr<TBlock>& b) { return b->Kind == bkFigure; });
    if (figures) AddNote(RtlTrFmt("Abbildung auf Seite %d braucht noch einen Alternativtext.", {page->Index + 1}));
  }
  return FResult;
}

// Takes three steps per page: create the structure elements and keep them in the blocks' Elem,
// give the operators their owners, then rewrite the content and attach MCIDs and annotations to
// those elements. The tree is saved once at the end, when the elements of all pages have their
// content.
void TTagger::WriteStructure() {
  TpdfStructTree tree(FDoc);
  TpdfStructElement* document = tree.Root()->AddElement("Document");

  for (const auto& pageInfo : FPages) {
    TPageInfo& page = *pageInfo;
    const int32_t blockCount = static_cast<int32_t>(page.Blocks.size());
    // The LI of each list item, for its label.
    std::vector<TpdfStructElement*> itemOf(page.Blocks.size(), nullptr);
    TpdfStructElement* list = nullptr;
    int32_t markerLen = 0;

    for (int32_t k = 0; k < blockCount; ++k) {
      TBlock& b = *page.Blocks[static_cast<size_t>(k)];
      // A block of another kind closes the list. list also starts empty on each page, so items
      // continued on the next page go into a new L.
      if (b.Kind != bkListItem) list = nullptr;
      switch (b.Kind) {
        case bkP:
          b.Elem = document->AddElement("P");
          ++FResult.Paragraphs;
          break;
        case bkH:
          b.Elem = document->AddElement("H" + std::to_string(std::clamp(b.Level, 1, 6)));
          ++FResult.Headings;
          break;
        case bkListItem: {
          if (!list) {
            list = document->AddElement("L");
            ++FResult.Lists;
          }
          TpdfStructElement* item = list->AddElement("LI");
          itemOf[static_cast<size_t>(k)] = item;
          b.Elem = item->AddElement("LBody");
          // Looks for a marker that is a text operator of its own at the start of the item. With
          // markerLen 2 the operator may hold up to 3 characters; one that shows "1. Apples" in
          // one go has 9 and stays in LBody. A second operator is required, so that the body's
          // first line keeps some content.
          if (b.MarkerOp < 0 && !b.Lines.empty() && b.Lines[0]->Ops.size() >= 2) {
            const int32_t first = b.Lines[0]->Ops[0];
            const std::u16string& text = page.Ops[static_cast<size_t>(first)].Text;
            if (IsListMarker(text, markerLen) && static_cast<int32_t>(TrimLow(text).size()) <= markerLen + 1)
              b.MarkerOp = first;
          }
          break;
        }
        case bkFigure:
          b.Elem = document->AddElement("Figure");
          ++FResult.Figures;
          break;
        case bkArtifact:
          ++FResult.Artifacts;
          break;
        // The table block gets no Elem here, its cell blocks do. When owners are assigned, the
        // text therefore goes to the cells, and operators that no cell claims stay artifacts.
        case bkTable: {
          if (b.Table < 0 || static_cast<size_t>(b.Table) >= page.Tables.size()) break;
          const TTable& t = *page.Tables[static_cast<size_t>(b.Table)];
          TpdfStructElement* table = document->AddElement("Table");
          ++FResult.Tables;
          TpdfStructElement* head = t.HeadRow ? table->AddElement("THead") : nullptr;
          TpdfStructElement* body = nullptr;
          // Row 0 goes under THead if there is a head row. TBody is created at row 1, so a table
          // with nothing but its head gets no empty TBody. A row in which no cell begins, because
          // cells span into it, still gets its TR.
          for (int32_t j = 0; j < t.Rows; ++j) {
            TpdfStructElement* parent = table;
            if (t.HeadRow) {
              if (j == 0) {
                parent = head;
              } else {
                if (!body) body = table->AddElement("TBody");
                parent = body;
              }
            }
            TpdfStructElement* row = parent->AddElement("TR");
            for (const auto& cp : page.Blocks) {
              TBlock& c = *cp;
              if (c.Kind != bkCell || c.Table != b.Table || c.Row != j) continue;
              c.Elem = row->AddElement(c.IsTH ? "TH" : "TD");
              if (c.IsTH) c.Elem->SetAttribute("Table", "Scope", std::make_unique<TpdfName>("Column"));
              if (c.RowSpan > 1) c.Elem->SetAttribute("Table", "RowSpan", TpdfNumber::CreateInt(c.RowSpan));
              if (c.ColSpan > 1) c.Elem->SetAttribute("Table", "ColSpan", TpdfNumber::CreateInt(c.ColSpan));
            }
          }
          break;
        }
        case bkCell:
          break;
      }
    }

    // Owners of the operators.
    const size_t n = page.Ops.size();
    // Operators of a kind other than okOther become artifacts by default unless they are already
    // inside one, so content that no block claims still ends up marked. The blocks then overwrite
    // the default for their own operators.
    std::vector<int32_t> owner(n, kCopy);
    std::vector<bool> label(n, false);
    for (size_t i = 0; i < n; ++i)
      if (!page.Ops[i].InArtifact && page.Ops[i].Kind != TOpKind::okOther) owner[i] = kArtifact;
    for (int32_t k = 0; k < blockCount; ++k) {
      const TBlock& b = *page.Blocks[static_cast<size_t>(k)];
      if (b.Kind == bkArtifact || !b.Elem) continue;
      for (const TLine* l : b.Lines)
        for (int32_t op : l->Ops)
          if (op >= 0 && static_cast<size_t>(op) < n) owner[static_cast<size_t>(op)] = k;
    }
    std::unordered_map<int32_t, TpdfStructElement*> labelElem;
    // Runs after the block owners because a marker can be part of the item's first line and has to
    // be taken back from its block. The owner is then an operator index, which may equal some
    // block index; label tells the two apart.
    for (int32_t k = 0; k < blockCount; ++k) {
      const TBlock& b = *page.Blocks[static_cast<size_t>(k)];
      if (b.Kind != bkListItem || b.MarkerOp < 0 || static_cast<size_t>(b.MarkerOp) >= n) continue;
      // One vector bullet may mark two items; the first one gets the label.
      if (labelElem.count(b.MarkerOp)) continue;
      labelElem[b.MarkerOp] = itemOf[static_cast<size_t>(k)]->AddElement("Lbl", 0);
      owner[static_cast<size_t>(b.MarkerOp)] = b.MarkerOp;
      label[static_cast<size_t>(b.MarkerOp)] = true;
    }

    // RewritePage also registers the MCIDs with the elements, so it has to run before tree.Save.
    TBytes content = RewritePage(page, owner, label, labelElem);
    TpdfPage* pdfPage = FDoc->GetPage(page.Index);
    // The new stream replaces the whole Contents entry, even where that was an array. The offsets
    // in page.Ops still refer to page.Data and don't fit the new bytes.
    pdfPage->Dict()->Put("Contents", FDoc->AddRef(std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), std::move(content))));

    TagAnnotations(page, document);
  }
  tree.Save();
  FResult.Tagged = true;
}

// Copies Page.Data in order and wraps each run of operators with the same owner in BDC or BMC and
// EMC. copied is the input offset up to which bytes have been put out, so the bytes of skipped
// kCopy operators follow with the next gap or with the tail. A run tied to an element gets the
// next MCID, counted from 0 per page; a block broken into several runs therefore holds several
// MCIDs.
TBytes TTagger::RewritePage(const TPageInfo& Page, const std::vector<int32_t>& AOwner, const std::vector<bool>& ALabel,
                            const std::unordered_map<int32_t, TpdfStructElement*>& ALabelElem) {
  const TBytes& data = Page.Data;
  const int32_t n = static_cast<int32_t>(Page.Ops.size());
  const int32_t size = static_cast<int32_t>(data.size());
  auto same = [&](int32_t a, int32_t b) { return AOwner[static_cast<size_t>(a)] == AOwner[static_cast<size_t>(b)] && ALabel[static_cast<size_t>(a)] == ALabel[static_cast<size_t>(b)]; };
  auto clampOffset = [&](int32_t v) { return std::clamp(v, 0, size); };
  TBytes out;
  out.reserve(data.size() + data.size() / 4 + 64);
  int32_t copied = 0;
  int32_t mcid = 0;
  int32_t i = 0;
  while (i < n) {
    const int32_t own = AOwner[static_cast<size_t>(i)];
    if (own == kCopy) {
      ++i;
      continue;
    }
    const TOpInfo& op = Page.Ops[static_cast<size_t>(i)];
    int32_t start = i;
    // PDF allows no marked-content operator between building a path and painting it, so the mark
    // opens at the path's first operator. If that part has already been put out, it opens at the
    // paint operator instead, so that no bytes are repeated.
    if (op.Kind == TOpKind::okPaint && op.PathStart >= 0 && Page.Ops[static_cast<size_t>(op.PathStart)].OpStart >= copied &&
        op.PathStart <= i)
      start = op.PathStart;
    int32_t last = i;
    // Extends the run over operators of the same owner. A kCopy operator is taken in only if that
    // owner follows again: owners 4, copy, 4, copy, 7 give a run of the first three. The trailing
    // one stays outside, where it may belong to the path of the next paint operator. A Structural
    // operator or another owner ends the run.
    for (int32_t j = i + 1; j < n && !Page.Ops[static_cast<size_t>(j)].Structural; ++j) {
      const int32_t oj = AOwner[static_cast<size_t>(j)];
      if (oj != kCopy && !same(i, j)) break;
      if (oj != kCopy) last = j;
    }
    const int32_t from = clampOffset(Page.Ops[static_cast<size_t>(start)].OpStart);
    Append(out, data, clampOffset(copied), from);

    TpdfStructElement* elem = nullptr;
    if (own != kArtifact) {
      // For a label, own is the marker's operator index and the key of ALabelElem. An owner that
      // leads to no element leaves elem null, and the run is marked as an artifact.
      if (ALabel[static_cast<size_t>(i)]) {
        auto it = ALabelElem.find(own);
        if (it != ALabelElem.end()) elem = it->second;
      } else if (own < static_cast<int32_t>(Page.Blocks.size())) {
        elem = Page.Blocks[static_cast<size_t>(own)]->Elem;
      }
    }
    if (elem) {
      Append(out, "\n/" + elem->StructType() + " <</MCID " + std::to_string(mcid) + ">> BDC\n");
      elem->AddContent(Page.Index, mcid, 0);
      ++mcid;
    } else {
      Append(out, "\n/Artifact BMC\n");
    }
    const int32_t to = clampOffset(Page.Ops[static_cast<size_t>(last)].OpEnd);
    Append(out, data, from, to);
    Append(out, "\nEMC");
    copied = std::max(to, from);
    i = last + 1;
  }
  Append(out, data, clampOffset(copied), size);
  return out;
}

// Needs the Elem of the page's blocks, so it runs after they are created. An annotation written
// directly into the array is passed over, since AddObject takes the number of an indirect object.
void TTagger::TagAnnotations(const TPageInfo& Page, TpdfStructElement* ADocument) {
  TpdfPage* page = FDoc->GetPage(Page.Index);
  TpdfArray* annots = FDoc->ResolveArray(page->Dict()->Get("Annots"));
  if (!annots) return;
  for (int32_t a = 0; a < annots->Count(); ++a) {
    const TpdfRef* ref = PdfCast<TpdfRef>(annots->Items(a));
    TpdfDict* annot = FDoc->ResolveDict(annots->Items(a));
    if (!ref || !annot) continue;
    const std::string subtype = annot->NameValue("Subtype", "");
    if (subtype == "PrinterMark") continue;
    TpdfStructElement* elem = nullptr;
    // A link goes under the block it overlaps most; areas of 300 and 40 pick the first. Blocks
    // without an Elem, such as artifacts, are no candidates, and a link that overlaps nothing
    // stays under Document.
    if (subtype == "Link") {
      const TpdfRect rect = TpdfRect::FromArray(FDoc->ResolveArray(annot->Get("Rect")), TpdfRect{});
      TpdfStructElement* parent = ADocument;
      double best = 0;
      for (const auto& bp : Page.Blocks) {
        const TBlock& b = *bp;
        if (!b.Elem || b.Kind == bkFigure) continue;
        const double area = OverlapArea(b.Box, rect);
        if (area > best) {
          best = area;
          parent = b.Elem;
        }
      }
      elem = parent->AddElement("Link");
      ++FResult.Links;
    } else {
      elem = ADocument->AddElement(subtype == "Widget" ? "Form" : "Annot");
      ++FResult.Annotations;
    }
    elem->AddObject(Page.Index, ref->Num());
  }
}

}  // namespace zef::pdf::autotag

using zef::pdf::autotag::TTagger;

TpdfAutoTagResult RunTagger(TpdfDocument* Doc, const TpdfAutoTagOptions& Options) {
  TTagger tagger(Doc, Options);
  return tagger.Run();
}

// Puts the PDF/UA part and the title into the XMP metadata. Without a packet, one is built from
// the document's metadata. An existing packet is extended by inserting text, so its other entries
// are kept and a dc:title already there isn't replaced.
void UpdateUAMetadata(TpdfDocument* Doc, const std::string& Title) {
  const std::string x = TpdfMetadata::XmpOf(Doc);
  if (x.empty()) {
    TpdfMetadata meta;
    meta.Load(Doc);
    if (!Title.empty()) meta.Title = Title;
    meta.PdfUAPart = 1;
    meta.Save(Doc, true);
    return;
  }
  std::string ins;
  // Looks for the namespace and not the prefix, since a packet may bind it to another prefix.
  if (x.find("http://www.aiim.org/pdfua/ns/id/") == std::string::npos)
    ins += "<rdf:Description rdf:about=\"\" xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">"
           "<pdfuaid:part>1</pdfuaid:part></rdf:Description>\n";
  if (x.find("<dc:title") == std::string::npos && !Title.empty())
    ins += "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
           "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
           PdfXmlEscape(Title) + "</rdf:li></rdf:Alt></dc:title></rdf:Description>\n";
  int32_t pdfaPart = 0;
  {
    const std::string v = Trim(TpdfMetadata::XmpValue(x, "pdfaid:part"));
    if (!TryStrToInt(v, pdfaPart)) pdfaPart = 0;
  }
  // PDF/A parts 1 to 3 want properties outside the predefined schemas described by an extension
  // schema, and the UA part is such a property. The trial call shows whether the packet would
  // change; if nothing is to be added, the stored one stays untouched.
  const bool needsExtension = pdfaPart != 0 && PdfXmpAddUAExtension(x) != x;
  if (ins.empty() && !needsExtension) return;
  // The additions must sit inside rdf:RDF, so a packet without its closing tag is left as it is.
  const size_t end = x.find("</rdf:RDF>");
  if (end == std::string::npos) return;
  std::string packet = x.substr(0, end) + ins + x.substr(end);
  if (pdfaPart >= 1 && pdfaPart <= 3) packet = PdfXmpAddUAExtension(packet);
  auto dict = std::make_unique<TpdfDict>();
  dict->PutName("Type", "Metadata");
  dict->PutName("Subtype", "XML");
  Doc->Catalog()->Put("Metadata", Doc->AddRef(std::make_unique<TpdfStream>(std::move(dict), TBytes(packet.begin(), packet.end()))));
}

namespace {

// Whether some page carries MCID marks (marked content or a form XObject that is part of a
// structure); only the capture runs.
bool PagesCarryMcid(TpdfDocument* Doc) {
  TTagger probe(Doc, TpdfAutoTagOptions::Default());
  const int32_t count = Doc->PageCount();
  for (int32_t i = 0; i < count; ++i) {
    TTagger::TPageInfo info;
    TpdfPage* page = Doc->GetPage(i);
    probe.CapturePage(info, page);
    if (info.Tagged) return true;
  }
  return false;
}

// Trimming first drops blank lines at the top, so the first line has text if the page has any. The
// cut to 120 is made on code points, because cutting UTF-8 bytes could split a character.
std::string FirstLineTitle(TpdfDocument* Doc) {
  if (Doc->PageCount() <= 0) return "";
  TpdfTextExtractor extractor(Doc);
  std::string text = Trim(extractor.PageText(Doc->GetPage(0)));
  if (const size_t lf = text.find('\n'); lf != std::string::npos) text.resize(lf);
  std::u32string cps = Utf8ToUtf32(text);
  if (cps.size() > 120) cps.resize(120);
  return Trim(Utf32ToUtf8(cps));
}

// AFound tells a missing entry from an empty string; the returned text is the same for both.
std::string TextOf(TpdfDocument* Doc, TpdfObject* AObj, bool& AFound) {
  const TpdfString* s = PdfCast<TpdfString>(Doc->Resolve(AObj));
  AFound = s != nullptr;
  return s ? s->AsText() : std::string();
}

// Gives annotations a description where they have none and sets the tab order to follow the
// structure. The page text is extracted at the first link that needs it and shared by the other
// links of the page.
void DescribeAnnotations(TpdfDocument* Doc) {
  TpdfTextExtractor extractor(Doc);
  const int32_t count = Doc->PageCount();
  for (int32_t p = 0; p < count; ++p) {
    TpdfPage* page = Doc->GetPage(p);
    TpdfArray* annots = Doc->ResolveArray(page->Dict()->Get("Annots"));
    if (!annots || annots->Count() == 0) continue;
    page->Dict()->PutName("Tabs", "S");
    std::unique_ptr<TpdfPageText> pageText;
    for (int32_t a = 0; a < annots->Count(); ++a) {
      TpdfDict* annot = Doc->ResolveDict(annots->Items(a));
      if (!annot) continue;
      const std::string s = annot->NameValue("Subtype", "");
      bool found = false;
      std::string c = TextOf(Doc, annot->Get("Contents"), found);
      if (s == "Link") {
        if (!c.empty()) continue;
        if (!pageText) pageText = extractor.Extract(page);
        c = Trim(pageText->TextInRect(TpdfRect::FromArray(Doc->ResolveArray(annot->Get("Rect")), TpdfRect{})));
        // With no text under the link's rectangle, the URI serves as description, and without a
        // URI the plain word.
        if (c.empty()) {
          TpdfDict* action = Doc->ResolveDict(annot->Get("A"));
          bool uriFound = false;
          const std::string uri = action ? TextOf(Doc, action->Get("URI"), uriFound) : std::string();
          c = uriFound ? "Verweis auf " + uri : "Verweis";
        }
        annot->PutText("Contents", c);
      } else if (s == "Popup") {
        if (!c.empty()) continue;
        TpdfDict* parent = Doc->ResolveDict(annot->Get("Parent"));
        bool parentFound = false;
        const std::string pc = parent ? TextOf(Doc, parent->Get("Contents"), parentFound) : std::string();
        // A popup takes over its parent's Contents. Without one it gets the Hidden flag, added to
        // the flags it has: F 4 becomes 6.
        if (parentFound) annot->PutText("Contents", pc);
        else annot->PutInt("F", annot->IntValue("F", 0) | 2);
      } else if (s == "Widget") {
        // A widget with T is field and annotation in one; otherwise the field is its parent. An
        // existing TU stays, even an empty one, and without T there is no name to fill in.
        TpdfDict* field = annot->Has("T") ? annot : Doc->ResolveDict(annot->Get("Parent"));
        if (!field) continue;
        bool tu = false, t = false;
        TextOf(Doc, field->Get("TU"), tu);
        const std::string name = TextOf(Doc, field->Get("T"), t);
        if (!tu && t) field->PutText("TU", name);
      } else if (s != "PrinterMark" && c.empty()) {
        annot->PutText("Contents", s);
      }
    }
    extractor.ReleasePage(page);
  }
}

// Tagging and the accessibility properties of the document (everything after the conversion).
void TagAndDescribe(TpdfDocument* Doc, const TpdfAutoTagOptions& Options, std::string title, bool hasTree,
                    std::vector<std::string>& result) {
  const TpdfAutoTagResult r = RunTagger(Doc, Options);
  result.insert(result.end(), r.Notes.begin(), r.Notes.end());
  // Without a new or an existing tree the document must not be declared as tagged, so the
  // properties below are left alone. With an existing tree the tagger just adds its note, and the
  // properties are still completed.
  if (!r.Tagged && !hasTree) return;
  if (r.Tagged)
    result.push_back(RtlTrFmt("Automatisch getaggt: %d Absätze, %d Überschriften, %d Listen, %d Abbildungen, "
                              "%d Tabellen, %d Verweise, %d weitere Anmerkungen, %d Kopf-/Fußzeilen als Artefakt.",
                              {r.Paragraphs, r.Headings, r.Lists, r.Figures, r.Tables, r.Links, r.Annotations,
                               r.Artifacts}));

  if (title.empty()) {
    title = FirstLineTitle(Doc);
    if (title.empty()) title = "Dokument";
    result.push_back(RtlTrFmt("Titel gesetzt: %s", {title}));
  }

  TpdfDict* catalog = Doc->Catalog();
  // A language from the options wins, then a Lang string already in the catalog; de-DE is the last
  // resort.
  if (!Options.Lang.empty()) catalog->PutText("Lang", Options.Lang);
  else if (!PdfCast<TpdfString>(Doc->Resolve(catalog->Get("Lang")))) catalog->PutText("Lang", "de-DE");

  TpdfDict* prefs = Doc->ResolveDict(catalog->Get("ViewerPreferences"));
  if (!prefs) prefs = catalog->Put("ViewerPreferences", std::make_unique<TpdfDict>());
  prefs->PutBool("DisplayDocTitle", true);

  TpdfDict* markInfo = Doc->ResolveDict(catalog->Get("MarkInfo"));
  if (!markInfo) markInfo = catalog->Put("MarkInfo", std::make_unique<TpdfDict>());
  markInfo->PutBool("Marked", true);
  markInfo->Remove("Suspects");

  Doc->InfoDict(true)->PutText("Title", title);
  UpdateUAMetadata(Doc, title);
  DescribeAnnotations(Doc);
}

// The converter's claim stands only when the file as it will be written passes our own
// check; otherwise the identification goes and the note names the first findings.
constexpr size_t kNamedFindings = 3;

std::string ConfirmPdfAClaim(TpdfDocument* Doc, const TpdfAFlavour& AFlavour) {
  // Checks the saved bytes read back as a new document, so changes made by saving are covered too.
  // The metadata of Doc is altered only if there are findings.
  auto written = TpdfDocument::LoadFromBytes(Doc->SaveToBytes(), "");
  const std::vector<TpdfAIssue> issues = PdfValidateA(written.get(), AFlavour);
  if (issues.empty()) return RtlTrFmt("Zugleich umgewandelt in %s.", {AFlavour.Name()});
  TpdfMetadata meta;
  meta.Load(Doc);
  meta.PdfAPart = 0;
  meta.PdfAConformance.clear();
  meta.Save(Doc, false);
  std::string named;
  // Five findings give three by name and then " (und 2 weitere)". The full stop of a message is
  // dropped, as the messages are joined with semicolons.
  for (size_t i = 0; i < issues.size() && i < kNamedFindings; ++i) {
    std::string message = Trim(issues[i].Message);
    if (!message.empty() && message.back() == '.') message.pop_back();
    named += (i ? "; " : "") + issues[i].Rule() + " " + message;
  }
  std::string text = "Nicht als " + AFlavour.Name() + " gekennzeichnet, da die eigene Prüfung Befunde meldet: " + named;
  if (issues.size() > kNamedFindings)
    text += Format(" (und %d weitere)", {static_cast<int32_t>(issues.size() - kNamedFindings)});
  return text + ".";
}

}  // namespace

std::vector<std::string> PdfAutoTag(TpdfDocument* Doc, const TpdfAutoTagOptions& Options) {
  std::vector<std::string> result;
  std::string title = Options.Title;
  if (title.empty()) {
    TpdfMetadata meta;
    meta.Load(Doc);
    title = meta.Title;
  }

  // Refusal first: pages with MCID marks but no structure tree stay exactly as they are,
  // neither converted nor claimed as accessible.
  const bool hasTree = zef::pdf::autotag::HasStructTree(Doc);
  // An encrypted document isn't converted; claimAt then stays npos and no PDF/A note is added.
  const bool convert = Options.PdfA && !Doc->IsEncrypted();
  // RunTagger is called for its note: it meets the same marks and returns before writing. Without
  // conversion this check isn't needed, because the tagging in TagAndDescribe refuses by itself.
  if (!hasTree && convert && PagesCarryMcid(Doc)) return RunTagger(Doc, Options).Notes;

  TpdfAFlavour flavour = TpdfAFlavour::Make(2, u'A');
  size_t claimAt = std::string::npos;  // where the note on the PDF/A claim goes
  if (convert) {
    TpdfAFlavour claimed;
    // A claimed part from 1 to 3 is kept but raised to level A, so 3B becomes 3A. Other claims
    // stay as they are, and without a claim the target is 2A.
    if (PdfClaimedA(Doc, claimed))
      flavour = claimed.Part >= 1 && claimed.Part <= 3 ? TpdfAFlavour::Make(claimed.Part, u'A') : claimed;
    // The converter's notes come in the user's language: its note on level A is known by its
    // translation.
    const std::string levelA =
        RtlTr("Stufe A verlangt ein getaggtes PDF (Strukturbaum); das Dokument hat keinen. Bitte Stufe B bzw. U "
              "wählen oder das Dokument vorher taggen.");
    for (const std::string& note : PdfConvertA(Doc, flavour))
      if (note != levelA) result.push_back(note);
    // Keeps a place right after the converter's notes. Its text is filled in last, since the check
    // has to cover the tagged document, and an index stays valid while result grows.
    claimAt = result.size();
    result.emplace_back();
  }
  TagAndDescribe(Doc, Options, title, hasTree, result);
  if (claimAt != std::string::npos) result[claimAt] = ConfirmPdfAClaim(Doc, flavour);
  return result;
}
