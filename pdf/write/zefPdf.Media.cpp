/*
 * Lists, extracts and inserts media held in page annotations of the subtypes Screen, RichMedia,
 * 3D, Movie and Sound. Listing describes each annotation in ReadMediaItem; PdfMediaData later
 * finds it again by object number and follows the same path to the bytes, so the branches of these
 * two must agree for each subtype. Types are mostly judged by file extension, through one table
 * that also decides what can be inserted. Insertion draws a still picture as the appearance,
 * builds a 3D or a Screen annotation around the data, and hooks it into the page last.
 */
#include "pdf/write/zefPdf.Media.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_set>

#include "pdf/core/zefPdf.Document.h"
#include "pdf/core/zefPdf.Errors.h"
#include "pdf/core/zefPdf.Filters.h"
#include "pdf/core/zefPdf.NameTree.h"
#include "pdf/core/zefPdf.Objects.h"
#include "pdf/core/zefPdf.Random.h"
#include "pdf/text/zefPdf.Content.h"
#include "pdf/write/zefPdf.Writer.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// A file specification may be a plain string or a dictionary; in a dictionary UF goes before F.
// Empty when neither form gives a string.
std::string MediaFileName(TpdfDocument* Doc, TpdfObject* Fs) {
  TpdfObject* o = Doc->Resolve(Fs);
  if (auto* s = PdfCast<TpdfString>(o)) return s->AsText();
  if (auto* d = PdfCast<TpdfDict>(o)) {
    if (auto* uf = PdfCast<TpdfString>(Doc->Resolve(d->Get("UF")))) return uf->AsText();
    if (auto* f = PdfCast<TpdfString>(Doc->Resolve(d->Get("F")))) return f->AsText();
  }
  return "";
}

// Null for a specification that only names an outside file, which is how callers tell embedded
// media from linked media.
TpdfStream* EmbeddedFileStream(TpdfDocument* Doc, TpdfObject* Fs) {
  TpdfDict* ef = Doc->DictDict(Doc->ResolveDict(Fs), "EF");
  if (!ef) return nullptr;
  if (TpdfStream* s = Doc->ResolveStream(ef->Get("UF"))) return s;
  return Doc->ResolveStream(ef->Get("F"));
}

bool IsRendition(TpdfDocument* Doc, TpdfDict* A) { return A && Doc->ResolveName(A->Get("S"), "") == "Rendition"; }

TpdfDict* RenditionActionOf(TpdfDocument* Doc, TpdfDict* Annot) {
  if (TpdfDict* a = Doc->DictDict(Annot, "A"); IsRendition(Doc, a)) return a;
  // The annotation's own action comes first; after it the trigger actions are tried in the order
  // mouse up, mouse down, page opened, page visible.
  TpdfDict* aa = Doc->DictDict(Annot, "AA");
  for (const char* key : {"U", "D", "PO", "PV"})
    if (TpdfDict* a = Doc->DictDict(aa, key); IsRendition(Doc, a)) return a;
  return nullptr;
}

TpdfDict* MediaClipOf(TpdfDocument* Doc, TpdfDict* Action) {
  if (!IsRendition(Doc, Action)) return nullptr;
  TpdfDict* r = Doc->DictDict(Action, "R");
  // Selector renditions can lead back to themselves: each is walked once.
  std::unordered_set<TpdfDict*> seen;
  // An "SR" rendition holds a list of alternatives in R. The first entry that is a dictionary is
  // followed, without weighing the others, until a rendition of another kind is reached; its C
  // entry is the clip.
  while (r && Doc->ResolveName(r->Get("S"), "") == "SR") {
    if (!seen.insert(r).second) return nullptr;
    TpdfArray* arr = Doc->DictArray(r, "R");
    TpdfDict* next = nullptr;
    for (int32_t i = 0; arr && i < arr->Count() && !next; ++i) next = Doc->ResolveDict(arr->Items(i));
    r = next;
  }
  return r ? Doc->DictDict(r, "C") : nullptr;
}

TpdfObject* RichMediaAsset(TpdfDocument* Doc, TpdfDict* Annot, std::string& Name) {
  Name.clear();
  TpdfDict* assets = Doc->DictDict(Doc->DictDict(Annot, "RichMediaContent"), "Assets");
  TpdfObject* best = nullptr;
  TpdfMediaKind bestKind = mkOther;
  if (!assets) return nullptr;
  for (const TpdfNameEntry& e : PdfReadNameTree(Doc, assets)) {
    const std::string key = e.KeyText();
    const std::string mime = PdfMediaMimeType(key);
    // An asset whose extension is not in the table, such as a .swf, is passed over.
    if (mime.empty()) continue;
    const TpdfMediaKind k = PdfMediaKindOf(mime);
    // The order of TpdfMediaKind is the ranking, the lower value winning. The strict comparison
    // keeps the first asset in the tree among equals.
    if (!best || k < bestKind) {
      best = e.Value;
      bestKind = k;
      Name = key;
    }
  }
  return best;
}

// The 3DD entry is either the stream itself or a dictionary whose own 3DD entry leads to the
// stream.
TpdfStream* ThreeDStream(TpdfDocument* Doc, TpdfDict* Annot) {
  TpdfObject* o = Doc->Resolve(Annot->Get("3DD"));
  if (auto* s = PdfCast<TpdfStream>(o)) return s;
  if (auto* d = PdfCast<TpdfDict>(o)) return Doc->ResolveStream(d->Get("3DD"));
  return nullptr;
}

bool ReadMediaItem(TpdfDocument* Doc, int32_t PageIndex, int32_t AnnotNum, TpdfDict* Annot, TpdfMediaItem& Item) {
  // Reset first, so nothing of an earlier item remains. On a false result the item is only partly
  // filled and not to be used.
  Item = TpdfMediaItem();
  Item.PageIndex = PageIndex;
  Item.AnnotNum = AnnotNum;
  Item.Rect = TpdfRect::FromArray(Doc->DictArray(Annot, "Rect"), TpdfRect());
  Item.Subtype = Doc->ResolveName(Annot->Get("Subtype"), "");
  if (Item.Subtype == "Screen") {
    TpdfDict* clip = MediaClipOf(Doc, RenditionActionOf(Doc, Annot));
    if (!clip) return false;
    TpdfObject* d = clip->Get("D");
    Item.FileName = MediaFileName(Doc, d);
    // The clip's data may be a file specification or the stream itself, so both are tried, as in
    // PdfMediaData.
    Item.Embedded = EmbeddedFileStream(Doc, d) != nullptr || Doc->ResolveStream(d) != nullptr;
    if (auto* ct = PdfCast<TpdfString>(Doc->Resolve(clip->Get("CT")))) Item.MimeType = ct->AsText();
  } else if (Item.Subtype == "RichMedia") {
    std::string name;
    TpdfObject* asset = RichMediaAsset(Doc, Annot, name);
    if (!asset) return false;
    Item.FileName = name;
    Item.Embedded = EmbeddedFileStream(Doc, asset) != nullptr;
  } else if (Item.Subtype == "3D") {
    TpdfStream* s = ThreeDStream(Doc, Annot);
    if (!s) return false;
    // The annotation carries no file name, so one is made up. Its extension also leads to the
    // right MIME type further down.
    Item.FileName = s->Dict()->NameValue("Subtype", "") == "PRC" ? "modell.prc" : "modell.u3d";
    Item.Embedded = true;
  } else if (Item.Subtype == "Movie") {
    TpdfDict* movie = Doc->DictDict(Annot, "Movie");
    if (!movie) return false;
    Item.FileName = MediaFileName(Doc, movie->Get("F"));
    // A movie that only refers to an outside file is still listed, with Embedded false.
    Item.Embedded = EmbeddedFileStream(Doc, movie->Get("F")) != nullptr;
  } else if (Item.Subtype == "Sound") {
    if (!Doc->ResolveStream(Annot->Get("Sound"))) return false;
    // PdfMediaData turns the samples into a WAV file, so name and type describe that result and
    // not the stored stream.
    Item.FileName = "ton.wav";
    Item.Embedded = true;
    Item.MimeType = "audio/wav";
  } else {
    return false;
  }
  if (Item.FileName.empty()) Item.FileName = "medium";
  if (Item.MimeType.empty()) Item.MimeType = PdfMediaMimeType(Item.FileName);
  Item.Kind = PdfMediaKindOf(Item.MimeType);
  return true;
}

// RIFF numbers have the low byte first: 0x1234 is written as 34 12.
void Put16(TBytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}
void Put32(TBytes& b, uint64_t v) {
  // Sizes past 4 GiB cannot be written in a RIFF header: they saturate.
  const uint32_t x = static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu));
  Put16(b, x & 0xFFFF);
  Put16(b, x >> 16);
}

// Returns the number of the file specification, not of the stream. The stream is added first
// because the specification refers to it by number.
int32_t AddEmbeddedMedia(TpdfDocument* Doc, const std::string& Name, const std::string& MimeType, const TBytes& Data) {
  auto s = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), Data);
  s->Dict()->PutName("Type", "EmbeddedFile");
  if (!MimeType.empty()) s->Dict()->PutName("Subtype", MimeType);
  auto params = std::make_unique<TpdfDict>();
  params->PutInt("Size", static_cast<int64_t>(Data.size()));
  s->Dict()->Put("Params", std::move(params));
  const int32_t streamNum = Doc->AddObject(std::move(s));
  auto fs = std::make_unique<TpdfDict>();
  fs->PutName("Type", "Filespec");
  fs->PutText("F", Name);
  fs->PutText("UF", Name);
  auto ef = std::make_unique<TpdfDict>();
  ef->PutRef("F", streamNum, 0);
  ef->PutRef("UF", streamNum, 0);
  fs->Put("EF", std::move(ef));
  return Doc->AddObject(std::move(fs));
}

// Sixteen random bytes as hex digits in groups of 8-4-4-4-12. The index counts bytes, two digits
// each, so the dash at 4 follows eight digits.
std::string NewGuid() {
  const TBytes r = PdfRandomBytes(16);
  static const char* kHex = "0123456789ABCDEF";
  std::string s;
  for (size_t i = 0; i < r.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += kHex[r[i] >> 4];
    s += kHex[r[i] & 15];
  }
  return s;
}

}  // namespace

std::string PdfMediaMimeType(const std::string& FileName) {
  const size_t dot = FileName.rfind('.');
  if (dot == std::string::npos) return "";
  // The extension keeps its dot and is lowered in ASCII only: "Clip.Teil2.MP4" is looked up as
  // ".mp4". An empty result means no known medium, and callers test for it.
  std::string ext = FileName.substr(dot);
  for (char& ch : ext)
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  static const struct {
    const char* Ext;
    const char* Mime;
  } kTable[] = {{".mp4", "video/mp4"},        {".m4v", "video/mp4"},      {".mov", "video/quicktime"},
                {".webm", "video/webm"},      {".avi", "video/x-msvideo"}, {".wmv", "video/x-ms-wmv"},
                {".mpg", "video/mpeg"},       {".mpeg", "video/mpeg"},    {".flv", "video/x-flv"},
                {".mp3", "audio/mpeg"},       {".wav", "audio/wav"},      {".m4a", "audio/mp4"},
                {".aac", "audio/mp4"},        {".ogg", "audio/ogg"},      {".flac", "audio/flac"},
                {".wma", "audio/x-ms-wma"},   {".u3d", "model/u3d"},      {".prc", "model/prc"}};
  for (const auto& e : kTable)
    if (ext == e.Ext) return e.Mime;
  return "";
}

TpdfMediaKind PdfMediaKindOf(const std::string& MimeType) {
  if (MimeType.starts_with("video/")) return mkVideo;
  if (MimeType.starts_with("audio/")) return mkAudio;
  if (MimeType.starts_with("model/")) return mk3D;
  return mkOther;
}

std::vector<TpdfMediaItem> PdfListMedia(TpdfDocument* Doc) {
  std::vector<TpdfMediaItem> items;
  const int32_t count = Doc->PageCount();
  for (int32_t p = 0; p < count; ++p) {
    TpdfArray* annots = Doc->GetPage(p)->Annotations(false);
    for (int32_t i = 0; annots && i < annots->Count(); ++i) {
      TpdfDict* a = Doc->ResolveDict(annots->Items(i));
      if (!a) continue;
      // An annotation written directly into the array has no object number. It is listed with -1,
      // which PdfMediaItemAt and PdfMediaData do not look up.
      const auto* ref = PdfCast<TpdfRef>(annots->Items(i));
      TpdfMediaItem item;
      if (ReadMediaItem(Doc, p, ref ? ref->Num() : -1, a, item)) items.push_back(std::move(item));
    }
  }
  return items;
}

// PageIndex is only copied into the item; whether the annotation lies on that page is not checked.
bool PdfMediaItemAt(TpdfDocument* Doc, int32_t PageIndex, int32_t AnnotNum, TpdfMediaItem& Item) {
  TpdfDict* a = AnnotNum > 0 ? Doc->ResolveDict(Doc->GetObject(AnnotNum)) : nullptr;
  return a && ReadMediaItem(Doc, PageIndex, AnnotNum, a, Item);
}

TBytes SoundToWav(TpdfDocument* Doc, TpdfStream* Sound) {
  TpdfDict* d = Sound->Dict();
  // Values from the file: clamped so the header arithmetic cannot overflow.
  const double r = Doc->ResolveNumber(d->Get("R"), 0), c = Doc->ResolveNumber(d->Get("C"), 0),
               b = Doc->ResolveNumber(d->Get("B"), 0);
  // Missing, non-finite or too small values give 22050 samples per second, one channel and 8 bits.
  const int64_t rate = r >= 1 && std::isfinite(r) ? std::llround(std::min(r, 4.0e6)) : 22050;
  const int64_t channels = c >= 1 && std::isfinite(c) ? static_cast<int64_t>(std::min(c, 64.0)) : 1;
  int64_t bits = b >= 1 && std::isfinite(b) ? static_cast<int64_t>(std::min(b, 64.0)) : 8;
  const std::string e = Doc->ResolveName(d->Get("E"), "");
  uint32_t format = 1;
  TBytes data = Doc->StreamData(Sound);
  // Format 7 is mu-law, 6 is A-law and 1 is plain PCM in a WAV header. The two companded forms use
  // 8 bits, whatever B says.
  if (e == "muLaw" || e == "ALaw") {
    format = e == "muLaw" ? 7 : 6;
    bits = 8;
  } else if (bits == 8) {
    // WAV keeps 8-bit samples unsigned, so signed ones move up by half the range: 0 becomes 128
    // and -1 (byte 255) becomes 127.
    if (e == "Signed")
      for (uint8_t& x : data) x = static_cast<uint8_t>(x - 128);
  } else if (bits == 16) {
    // PDF stores 16-bit samples with the high byte first and WAV with the low byte first, hence
    // the swap. An odd last byte is left as it is.
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      std::swap(data[i], data[i + 1]);
      // WAV wants 16-bit samples signed. After the swap the high byte is at i + 1, and taking 128
      // from it moves the midpoint 0x8000 to 0.
      if (e != "Signed") data[i + 1] = static_cast<uint8_t>(data[i + 1] - 128);
    }
  }
  TBytes w;
  w.reserve(44 + data.size());
  auto text = [&](std::string_view s) { w.insert(w.end(), s.begin(), s.end()); };
  text("RIFF");
  // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes: 1000 data bytes
  // give 1036.
  Put32(w, static_cast<uint64_t>(data.size()) + 36);
  text("WAVEfmt ");
  Put32(w, 16);
  Put16(w, format);
  Put16(w, static_cast<uint32_t>(channels));
  Put32(w, static_cast<uint64_t>(rate));
  // Bytes per second. At the clamped limits 4000000 * 64 * 64 / 8 is 2048000000, which fits the
  // 32-bit field, but the product before the division needs 64 bits.
  Put32(w, static_cast<uint64_t>(channels * rate * bits / 8));
  Put16(w, static_cast<uint32_t>(bits * channels / 8));
  Put16(w, static_cast<uint32_t>(bits));
  text("data");
  Put32(w, data.size());
  w.insert(w.end(), data.begin(), data.end());
  return w;
}

TBytes PdfMediaData(TpdfDocument* Doc, const TpdfMediaItem& Item) {
  // The item holds a number and not a pointer, so the annotation is looked up anew. If it is gone,
  // or never had a number, the result is empty.
  TpdfDict* a = Item.AnnotNum > 0 ? Doc->ResolveDict(Doc->GetObject(Item.AnnotNum)) : nullptr;
  if (!a) return {};
  TpdfStream* s = nullptr;
  if (Item.Subtype == "Screen") {
    if (TpdfDict* clip = MediaClipOf(Doc, RenditionActionOf(Doc, a))) {
      s = EmbeddedFileStream(Doc, clip->Get("D"));
      if (!s) s = Doc->ResolveStream(clip->Get("D"));
    }
  } else if (Item.Subtype == "RichMedia") {
    std::string name;
    if (TpdfObject* asset = RichMediaAsset(Doc, a, name)) s = EmbeddedFileStream(Doc, asset);
  } else if (Item.Subtype == "3D") {
    s = ThreeDStream(Doc, a);
  } else if (Item.Subtype == "Movie") {
    if (TpdfDict* movie = Doc->DictDict(a, "Movie")) s = EmbeddedFileStream(Doc, movie->Get("F"));
  } else if (Item.Subtype == "Sound") {
    // Returned directly, because the converted samples exist only as bytes and not as a stream of
    // the document.
    if (TpdfStream* sound = Doc->ResolveStream(a->Get("Sound"))) return SoundToWav(Doc, sound);
  }
  return s ? Doc->StreamData(s) : TBytes();
}

int32_t PdfInsertMedia(TpdfDocument* Doc, int32_t PageIndex, const TpdfRect& Rect, const std::string& FileName,
                       const TBytes& Data, TpdfWriterFonts* Fonts) {
  const std::string mime = PdfMediaMimeType(FileName);
  // Checked before anything is added, so an unsupported type leaves the document unchanged.
  if (mime.empty()) throw EpdfError("Dateityp wird als Medium nicht unterstützt.");
  const TpdfMediaKind kind = PdfMediaKindOf(mime);
  const size_t slash = FileName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? FileName : FileName.substr(slash + 1);
  TpdfPage* page = Doc->GetPage(PageIndex);
  const int32_t pageNum = page->Num();

  std::unique_ptr<TpdfWriterFonts> own;
  TpdfWriterFonts* fonts = Fonts;
  // A font set made here lives until the appearance is done and is finished below; one passed in
  // is left for the caller to finish.
  if (!fonts) {
    own = std::make_unique<TpdfWriterFonts>();
    fonts = own.get();
  }
  auto canvas = TpdfCanvas::CreateForm(fonts, Doc, Rect);
  const double w = Rect.Width(), h = Rect.Height();
  canvas->SetFillColor(0.18, 0.2, 0.24);
  canvas->Rectangle(Rect, true, false);
  // The symbol sits above the middle to leave room for the caption, by 8% of the height but at
  // most 10: 8 for a height of 100, 10 for 200.
  const double cx = Rect.Left + w / 2, cy = Rect.Bottom + h / 2 + std::min(10.0, 0.08 * h);
  // Half the symbol's size: 18% of the shorter side and at least 6, so 32.4 for a 320 by 180
  // rectangle.
  const double r = std::max(6.0, 0.18 * std::min(w, h));
  canvas->SetFillColor(0.92, 0.92, 0.95);
  if (kind == mk3D) {
    canvas->SetStrokeColor(0.92, 0.92, 0.95);
    canvas->SetLineWidth(std::max(1.0, r / 10));
    // A cube in outline: the front square, then the edges running back, each shifted by 0.4 r to
    // the right and up.
    canvas->Rectangle(TpdfRect::Create(cx - r, cy - r, cx + 0.6 * r, cy + 0.6 * r), false, true);
    canvas->Line(cx - r, cy + 0.6 * r, cx - 0.6 * r, cy + r);
    canvas->Line(cx + 0.6 * r, cy + 0.6 * r, cx + r, cy + r);
    canvas->Line(cx + 0.6 * r, cy - r, cx + r, cy - 0.6 * r);
    canvas->Line(cx - 0.6 * r, cy + r, cx + r, cy + r);
    canvas->Line(cx + r, cy + r, cx + r, cy - 0.6 * r);
  } else {
    // A play triangle pointing right, its tip at cx + r.
    TpdfContentBuilder* b = canvas->Builder();
    b->FillRGB(0.92, 0.92, 0.95);
    b->MoveTo(cx - 0.6 * r, cy - r);
    b->LineTo(cx + r, cy);
    b->LineTo(cx - 0.6 * r, cy + r);
    b->ClosePath();
    b->Fill();
  }
  if (h > 40 && w > 16 && !name.empty()) {
    canvas->SetFont(fonts->System("Helvetica", false, false), std::min(11.0, std::max(6.0, 0.07 * h)));
    std::u32string text = Utf8ToUtf32(name);
    std::string caption = name;
    // Each round drops four characters and adds an ellipsis, so the text gets three shorter and an
    // earlier ellipsis goes with the cut. Eight characters become five, then two. The limit of
    // five keeps size() - 4 above zero.
    while (text.size() >= 5 && canvas->TextWidth(caption) > w - 8) {
      text.resize(text.size() - 4);
      text += U'\u2026';
      caption = Utf32ToUtf8(text);
    }
    // Centred, but starting no closer than 4 to the left edge if the shortened text is still too
    // wide.
    const double tw = canvas->TextWidth(caption);
    canvas->Text(std::max(Rect.Left + 4, cx - tw / 2), Rect.Bottom + std::max(4.0, 0.08 * h), caption);
  }
  const int32_t form = canvas->FinishForm();
  // The canvas works with the font set, so it is released before an own set is finished.
  canvas.reset();
  if (own) own->Finish();

  auto annot = std::make_unique<TpdfDict>();
  annot->PutName("Type", "Annot");
  annot->Put("Rect", Rect.ToArray());
  // Flag value 4 is Print: the annotation's appearance is printed with the page.
  annot->PutInt("F", 4);
  annot->PutText("Contents", name);
  annot->PutText("NM", "zefpdf-media-" + NewGuid());
  if (pageNum > 0) annot->PutRef("P", pageNum, 0);
  auto ap = std::make_unique<TpdfDict>();
  ap->PutRef("N", form, 0);
  annot->Put("AP", std::move(ap));
  int32_t num = 0;
  if (kind == mk3D) {
    annot->PutName("Subtype", "3D");
    auto s = std::make_unique<TpdfStream>(std::make_unique<TpdfDict>(), TBytes());
    s->Dict()->PutName("Type", "3D");
    s->Dict()->PutName("Subtype", mime == "model/prc" ? "PRC" : "U3D");
    PdfSetStreamData(s.get(), Data, true);
    // A 3D annotation holds the model in its own stream, so no file specification is made.
    annot->PutRef("3DD", Doc->AddObject(std::move(s)), 0);
    auto act = std::make_unique<TpdfDict>();
    // The model is activated when the page opens (PO) and deactivated when it closes (PC).
    act->PutName("A", "PO");
    act->PutName("D", "PC");
    annot->Put("3DA", std::move(act));
    annot->Put("3DI", std::make_unique<TpdfBool>(true));
    num = Doc->AddObject(std::move(annot));
  } else {
    annot->PutName("Subtype", "Screen");
    annot->PutText("T", name);
    // The action below needs the annotation's number, which exists only after AddObject has taken
    // ownership. The raw pointer lets the action be put in afterwards and relies on the document
    // keeping this same dictionary.
    TpdfDict* a = annot.get();
    num = Doc->AddObject(std::move(annot));
    const int32_t fs = AddEmbeddedMedia(Doc, name, mime, Data);
    auto clip = std::make_unique<TpdfDict>();
    clip->PutName("Type", "MediaClip");
    // The chain built from here is the one MediaClipOf reads back: A, its R, the rendition's C,
    // and then the clip's D with the file.
    clip->PutName("S", "MCD");
    clip->PutText("N", name);
    clip->PutText("CT", mime);
    clip->PutRef("D", fs, 0);
    auto perm = std::make_unique<TpdfDict>();
    // Allows the viewer to write the medium to a temporary file, which a player may need.
    perm->Put("TF", TpdfString::FromAscii("TEMPACCESS"));
    clip->Put("P", std::move(perm));
    auto rendition = std::make_unique<TpdfDict>();
    rendition->PutName("Type", "Rendition");
    rendition->PutName("S", "MR");
    rendition->PutText("N", name);
    rendition->Put("C", std::move(clip));
    auto action = std::make_unique<TpdfDict>();
    action->PutName("Type", "Action");
    action->PutName("S", "Rendition");
    // Operation 0 plays the rendition in R within the annotation named by AN.
    action->PutInt("OP", 0);
    action->PutRef("AN", num, 0);
    action->Put("R", std::move(rendition));
    a->Put("A", std::move(action));
  }
  if (Doc->Version() < "1.7") Doc->SetVersion("1.7");
  // The last step, so the page gets its reference only once the annotation is complete.
  Doc->GetPage(PageIndex)->Annotations(true)->Add(std::make_unique<TpdfRef>(num, 0));
  return num;
}
