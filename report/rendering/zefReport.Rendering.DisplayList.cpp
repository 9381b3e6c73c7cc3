/*
 * Collects the pages of a rendered report and writes them as text, with one line per page followed
 * by one per item. Which properties appear depends on the kind of item, and some, such as the
 * colours, are left out, so equal dumps do not prove equal pages. The report's dump passes one
 * string through its pages in order.
 */
#include "report/rendering/zefReport.Rendering.DisplayList.h"

#include <charconv>

namespace {

// Indexed by TzrDrawKind, so the order must follow the enum. A kind beyond the last entry is
// written without a word.
constexpr const char* kKindWords[] = {"rect", "line", "text", "image", "ellipse", "polygon"};

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

}  // namespace

void TzrRenderedPage::DumpTo(std::string& out) const {
  out += "page ";
  AppendInt(out, FNumber);
  out += ' ';
  AppendInt(out, FWidth);
  out += " x ";
  AppendInt(out, FHeight);
  out += '\n';
  for (const TzrDrawItem& it : FItems) {
    out += "  ";
    out += it.Kind <= zdkPolygon ? kKindWords[it.Kind] : "";
    out += ' ';
    out += it.Source;
    out += ' ';
    AppendInt(out, it.Left);
    out += ',';
    AppendInt(out, it.Top);
    out += ' ';
    AppendInt(out, it.Width);
    out += 'x';
    AppendInt(out, it.Height);
    switch (it.Kind) {
      case zdkText: {
        out += " \"";
        out += it.Text;
        out += "\" ";
        out += it.FontFamily;
        out += ' ';
        out += Format("%.1f", {it.FontSize});
        if (it.Bold) out += " bold";
        if (it.Italic) out += " italic";
        if (it.Underline) out += " underline";
        out += ' ';
        out += ZrHAlignKey(it.Align);
        break;
      }
      case zdkPolygon:
        out += ' ';
        AppendInt(out, static_cast<int64_t>(it.Points.size()));
        out += " points";
        if (it.Closed) out += " closed";
        break;
      case zdkImage:
        out += ' ';
        AppendInt(out, static_cast<int64_t>(it.ImageData.size()));
        out += " bytes ";
        out += ZrImageModeKey(it.ImageMode);
        break;
      // Solid is the default and is left out, so the word appears just for other styles.
      default:
        if (it.LineStyle != lsSolid) {
          out += ' ';
          out += ZrLineStyleKey(it.LineStyle);
        }
        break;
    }
    out += '\n';
  }
}

std::string TzrRenderedPage::Dump() const {
  std::string s;
  DumpTo(s);
  return s;
}

TzrRenderedPage* TzrRenderedReport::AddPage(int64_t AWidth, int64_t AHeight) {
  // Count() is read before the page is added, so the page at index 0 gets number 1. Pages are held
  // by pointer, so the returned address stays valid when the list grows.
  FPages.push_back(std::make_unique<TzrRenderedPage>(AWidth, AHeight, Count() + 1));
  return FPages.back().get();
}

TzrRenderedPage* TzrRenderedReport::GetPage(int32_t AIndex) const {
  if (AIndex < 0 || AIndex >= Count()) RaiseArgumentOutOfRange();
  return FPages[static_cast<size_t>(AIndex)].get();
}

std::string TzrRenderedReport::Dump() const {
  std::string s;
  for (const auto& p : FPages) p->DumpTo(s);
  return s;
}
