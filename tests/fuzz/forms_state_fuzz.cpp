// HTML into the form state (with a source text to merge hidden inputs from), then every
// control activated and edited, and every submission built. The first byte picks the text's
// encoding (UTF-16LE, so that lone surrogates occur, or UTF-8); a U+0001 splits the shown text
// from the source text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace {

// A trap stops the process at the broken condition, also in builds that compile assert out, and no
// catch block can swallow it.
void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// Only a multipart POST has a closing delimiter to test. The boundary is read back from the
// content type, so header and body must agree: a type ending in "boundary=abc" needs a body ending
// in "--abc--" and a line break.
void CheckSubmission(const THtmlViewerFormSubmission& s) {
  if (s.Method != hfmPost || s.Encoding != hfeMultipart) return;
  const std::string type = Utf16ToUtf8(s.ContentType);
  const std::string boundary = type.substr(type.find("boundary=") + 9);
  const std::string closing = "--" + boundary + "--\r\n";
  // The size is tested first because stepping back by the delimiter's length in a shorter body
  // would leave the buffer.
  Check(s.Body.size() >= closing.size() &&
        std::string(s.Body.end() - static_cast<std::ptrdiff_t>(closing.size()), s.Body.end()) == closing);
}

void Exercise(THtmlViewerFormState& AState) {
  std::vector<uint64_t> ids;
  for (const auto& c : AState.Controls()) {
    Check(AState.FindControl(c->NodeId) == c.get());
    if (c->Form) {
      size_t owned = 0;
      // Adds one for each entry that is this very control, so a sum of 1 means its form lists it
      // neither twice nor not at all.
      for (const auto* member : c->Form->Controls) owned += member == c.get();
      Check(owned == 1);
    }
    ids.push_back(c->NodeId);
  }
  // Form ids go through the same calls as control ids, so the control operations also meet ids
  // that belong to a form.
  for (const auto& f : AState.Forms()) ids.push_back(f->NodeId);
  THtmlViewerFormSubmission s;
  THtmlViewerFormControlSnapshot snap;
  for (const uint64_t id : ids) {
    AState.TryGetControl(id, snap);
    if (AState.BuildSubmission(id, u"http://host/page", s, -1, 3)) CheckSubmission(s);
    AState.BuildImplicitSubmission(id, u"", s);
    THtmlViewerFormActivation a;
    AState.ActivateControl(id, a);
    // The appended text ends in a high surrogate without its partner, which the deletion on the
    // next line then has to deal with.
    AState.AppendControlText(id, std::u16string(u"x\r\n") + char16_t(0xD83D));
    AState.DeleteLastControlCharacter(id);
    AState.NavigateSelect(id, hfsnPageNext, true, false);
    AState.SelectAllOptions(id);
    // Quotes and line breaks in the name and type are characters that matter in the header of a
    // multipart part.
    AState.SetControlFile(id, u"C:\\a\"\r\nb.txt", u" text/plain\r\n", {1, 2, 3});
    AState.GetInvalidControls(id);
    // The second build sees the edits and the file set above; the reset has to stay behind it.
    if (AState.BuildSubmission(id, u"", s, 0, 0)) CheckSubmission(s);
    AState.ResetFormForControl(id);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1 << 16)) return 0;
  std::u16string text;
  if (data[0] & 1) {
    // The low byte comes first: 3D D8 gives 0xD83D. An odd last byte is dropped.
    for (size_t i = 1; i + 1 < size; i += 2) text += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  } else {
    text = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  }
  const size_t split = text.find(u'\u0001');
  // Without a separator split is npos, and substr then takes the whole text.
  const std::u16string shown = text.substr(0, split);
  const std::u16string source = split == std::u16string::npos ? std::u16string() : text.substr(split + 1);
  THtmlViewerFormState state;
  state.LoadHtml(shown, source);
  Exercise(state);
  state.Clear();
  Check(state.ControlCount() == 0);
  return 0;
}
