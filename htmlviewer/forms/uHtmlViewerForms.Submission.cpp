// Form submission: the form and submitter, their overrides, validation, the entry list in the
// order of HTML forms, and the GET query or the urlencoded, multipart or text/plain body.
#include <algorithm>

#include "htmlviewer/dom/uHtmlViewerDom.h"
#include "htmlviewer/dom/uHtmlViewerFastText.h"
#include "htmlviewer/forms/uHtmlViewerForms.h"
#include "platform/rtl/zefRtl.Unicode.h"

namespace uHtmlViewerForms_Submission {

using namespace uHtmlViewerForms_detail;

THtmlViewerFormEntry TextEntry(std::u16string AName, std::u16string AValue) {
  THtmlViewerFormEntry e;
  e.Name = std::move(AName);
  e.Value = std::move(AValue);
  return e;
}

// Bytes already in ABody stay untouched, so a multipart body can mix encoded headers with raw file
// data.
void AppendUtf8(TBytes& ABody, std::u16string_view AText) {
  const std::string bytes = Utf16ToUtf8(AText);
  ABody.insert(ABody.end(), bytes.begin(), bytes.end());
}

TBytes Utf8Bytes(std::u16string_view AText) {
  TBytes out;
  AppendUtf8(out, AText);
  return out;
}

// The comparison is exact and case-sensitive, so the type has to arrive in lower case.
bool IsBlockingType(std::u16string_view AType) {
  static constexpr std::u16string_view kTypes[] = {u"text", u"search", u"tel",  u"url",  u"email", u"password",
                                                   u"date", u"month",  u"week", u"time", u"datetime-local", u"number"};
  for (const std::u16string_view t : kTypes)
    if (AType == t) return true;
  return false;
}

// A non-empty password of the form would go into the URL, or to a plain http: address.
bool ExposesPassword(const TFormDefinition& AForm, const THtmlViewerFormSubmission& ASubmission) {
  if (ASubmission.Method == hfmDialog) return false;
  const std::u16string action(zef::html::detail::TrimmedView(ASubmission.Action));
  const bool plainHttp = action.size() >= 5 && AsciiSameText(std::u16string_view(action).substr(0, 5), u"http:");
  // A GET query is part of the URL whatever the scheme, while another method counts only when the
  // address starts with http:. An https: address fails that prefix test, because its fifth
  // character is an s and not a colon.
  if (ASubmission.Method != hfmGet && !plainHttp) return false;
  // Disabled and unnamed password controls are passed over because BuildFormEntryList does not
  // list them either.
  for (const TControlState* c : AForm.Controls)
    if (c->Kind == hfckPassword && !c->Disabled && !c->Name.empty() && !c->Value.empty()) return true;
  return false;
}

}  // namespace uHtmlViewerForms_Submission

using namespace uHtmlViewerForms_detail;
using namespace uHtmlViewerForms_Submission;

// Letter case and surrounding blanks do not matter. Unknown or empty text means GET, so a form
// without a method needs no special case in BuildSubmission.
THtmlViewerFormMethod ParseFormMethod(std::u16string_view AText) {
  const std::u16string_view t = zef::html::detail::TrimmedView(AText);
  if (AsciiSameText(t, u"post")) return hfmPost;
  if (AsciiSameText(t, u"dialog")) return hfmDialog;
  return hfmGet;
}

THtmlViewerFormEncoding ParseFormEncoding(std::u16string_view AText) {
  const std::u16string_view t = zef::html::detail::TrimmedView(AText);
  if (AsciiSameText(t, u"multipart/form-data")) return hfeMultipart;
  if (AsciiSameText(t, u"text/plain")) return hfeTextPlain;
  return hfeUrlEncoded;
}

// Entries follow the order of AForm.Controls, and the encoders keep it. ASubmitter may be null;
// then no submit or image button adds an entry.
std::vector<THtmlViewerFormEntry> BuildFormEntryList(const THtmlViewerFormState& AState, const TFormDefinition& AForm,
                                                     const TControlState* ASubmitter, int32_t AImageX, int32_t AImageY) {
  (void)AState;
  std::vector<THtmlViewerFormEntry> entries;
  for (const TControlState* c : AForm.Controls) {
    if (c->Disabled) continue;
    // This case stands before the test for an empty name because an image button without a name
    // still sends its click position. Named map and clicked at 12,7 it gives map.x=12 and map.y=7;
    // unnamed it gives x=12 and y=7.
    if (c->Kind == hfckImageSubmit) {
      if (c != ASubmitter) continue;
      const std::u16string prefix = c->Name.empty() ? std::u16string() : c->Name + u".";
      entries.push_back(TextEntry(prefix + u"x", FormatFormNumber(std::max(0, AImageX))));
      entries.push_back(TextEntry(prefix + u"y", FormatFormNumber(std::max(0, AImageY))));
      continue;
    }
    if (c->Name.empty()) continue;
    if ((c->Kind == hfckCheckbox || c->Kind == hfckRadio) && !c->Checked) continue;
    if (c->Kind == hfckSubmit && c != ASubmitter) continue;
    if (c->Kind == hfckReset || c->Kind == hfckButton) continue;
    if (c->Kind == hfckFile) {
      // With no file chosen, one empty file entry still carries the control's name.
      if (c->Files.empty()) {
        THtmlViewerFormEntry e = TextEntry(c->Name, std::u16string());
        e.IsFile = true;
        e.ContentType = u"application/octet-stream";
        entries.push_back(std::move(e));
      }
      for (const THtmlViewerFormFile& f : c->Files) {
        // The file name goes into both Value and FileName: the urlencoded and text/plain encoders
        // write Value, the multipart encoder writes FileName and Data.
        THtmlViewerFormEntry e = TextEntry(c->Name, f.FileName);
        e.IsFile = true;
        e.FileName = f.FileName;
        e.ContentType = f.ContentType;
        e.Data = f.Data;
        entries.push_back(std::move(e));
      }
      continue;
    }
    if (c->Kind == hfckSelect) {
      // A multiple select repeats its name once per selected option, and a select whose selected
      // options are all disabled sends nothing.
      for (const TOptionState& o : c->Options)
        if (o.Selected && !o.Disabled) entries.push_back(TextEntry(c->Name, o.Value));
      continue;
    }
    // A hidden control named _charset_ reports the encoding instead of its own value. It is UTF-8
    // because the encoders' text becomes bytes through Utf16ToUtf8.
    const bool charset = c->Kind == hfckHidden && AsciiSameText(c->Name, u"_charset_");
    entries.push_back(TextEntry(c->Name, charset ? std::u16string(u"UTF-8") : c->Value));
    if ((c->Kind == hfckText || c->Kind == hfckPassword || c->Kind == hfckTextarea) && !c->DirName.empty())
      entries.push_back(TextEntry(c->DirName, u"ltr"));
  }
  return entries;
}

std::u16string NormalizeLineBreaksToCrLf(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size() + AText.size() / 8);
  for (size_t i = 0; i < AText.size(); ++i) {
    const char16_t c = AText[i];
    if (c == u'\r') {
      // The LF of a CR LF pair is skipped here, otherwise the pair would come out as two line
      // breaks.
      if (i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
      out += u"\r\n";
    } else if (c == u'\n') {
      out += u"\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// Line breaks are normalised first, then the text becomes UTF-8 and is escaped byte by byte. The
// letter é is C3 A9 in UTF-8 and gives %C3%A9; a lone LF gives %0D%0A.
std::u16string UrlEncodeFormComponent(std::u16string_view AText) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  const std::string bytes = Utf16ToUtf8(NormalizeLineBreaksToCrLf(AText));
  std::u16string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // char may be signed; without the cast a byte above 7F could turn negative and index outside
    // kHex.
    const auto b = static_cast<uint8_t>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '*' || b == '-' ||
        b == '.' || b == '_') {
      out += static_cast<char16_t>(b);
    } else if (b == ' ') {
      out += u'+';
    } else {
      out += u'%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// The components escape & and =, so in the result these characters are separators and nothing
// else. Entries a=1 and b="x y" give a=1&b=x+y, and an empty list gives an empty string.
std::u16string EncodeUrlEncodedFormData(const std::vector<THtmlViewerFormEntry>& AEntries) {
  std::u16string out;
  for (size_t i = 0; i < AEntries.size(); ++i) {
    if (i > 0) out += u'&';
    out += UrlEncodeFormComponent(AEntries[i].Name);
    out += u'=';
    out += UrlEncodeFormComponent(AEntries[i].Value);
  }
  return out;
}

// Apart from line breaks, names and values go out as they are. Entries a=1 and b=2 give two lines,
// each ended by CR LF, the last one included.
std::u16string EncodeTextPlainFormData(const std::vector<THtmlViewerFormEntry>& AEntries) {
  std::u16string out;
  for (const THtmlViewerFormEntry& e : AEntries) {
    out += NormalizeLineBreaksToCrLf(e.Name);
    out += u'=';
    out += NormalizeLineBreaksToCrLf(e.Value);
    out += u"\r\n";
  }
  return out;
}

// A quote would end the quoted header value and a line break would end the header line, so the
// first becomes %22 and the others are dropped.
std::u16string EscapeMultipartHeaderValue(std::u16string_view AText) {
  std::u16string out;
  out.reserve(AText.size());
  for (const char16_t c : AText) {
    if (c == u'\r' || c == u'\n') continue;
    if (c == u'"')
      out += u"%22";
    else
      out += c;
  }
  return out;
}

TBytes EncodeMultipartFormData(const std::vector<THtmlViewerFormEntry>& AEntries, std::u16string& AContentType) {
  std::u16string boundary = u"----zefHtmlViewerForm";
  // A fresh GUID makes it very unlikely that the boundary occurs in the data, which is not
  // searched for it. The same string has to appear in AContentType and in each delimiter, or the
  // receiver cannot split the body.
  for (const char c : GUIDToString(CreateGUID()))
    if (c != '{' && c != '}' && c != '-') boundary += static_cast<char16_t>(c);
  AContentType = u"multipart/form-data; boundary=" + boundary;
  TBytes body;
  for (const THtmlViewerFormEntry& e : AEntries) {
    AppendUtf8(body, u"--" + boundary + u"\r\nContent-Disposition: form-data; name=\"" +
                         EscapeMultipartHeaderValue(e.Name) + u"\"");
    if (e.IsFile) {
      std::u16string type(zef::html::detail::TrimmedView(RemoveLineBreaks(e.ContentType)));
      if (type.empty()) type = u"application/octet-stream";
      AppendUtf8(body, u"; filename=\"" + EscapeMultipartHeaderValue(e.FileName) + u"\"\r\nContent-Type: " + type +
                           u"\r\n\r\n");
      // File data is copied byte for byte; normalising line breaks, as for text values, would
      // corrupt binary files.
      body.insert(body.end(), e.Data.begin(), e.Data.end());
    } else {
      AppendUtf8(body, u"\r\n\r\n" + NormalizeLineBreaksToCrLf(e.Value));
    }
    AppendUtf8(body, u"\r\n");
  }
  // The two trailing hyphens mark the end of the body. An empty entry list produces this closing
  // delimiter alone.
  AppendUtf8(body, u"--" + boundary + u"--\r\n");
  return body;
}

bool IsImplicitSubmissionBlockingField(const TControlState& AControl) {
  return (AControl.Kind == hfckText || AControl.Kind == hfckPassword) && IsBlockingType(AControl.InputType);
}

std::u16string BuildGetSubmissionUrl(std::u16string_view AAction, std::u16string_view AQueryString) {
  std::u16string action(zef::html::detail::TrimmedView(AAction));
  std::u16string fragment;
  // The fragment is cut off before the query is looked for, so a question mark inside the fragment
  // is not taken for a query. With the query q=x, /find?a=1#top becomes /find?q=x#top: the old
  // query is replaced and the fragment goes back to the end.
  const size_t hash = action.find(u'#');
  if (hash != std::u16string::npos) {
    fragment = action.substr(hash);
    action.resize(hash);
  }
  const size_t query = action.find(u'?');
  if (query != std::u16string::npos) action.resize(query);
  return action + u"?" + std::u16string(AQueryString) + fragment;
}

// AControlNodeId may name a control or the form itself. On false the result is not a usable
// submission: after a failed validation it already holds the target, action and method, but no
// entries.
bool THtmlViewerFormState::BuildSubmission(uint64_t AControlNodeId, const std::u16string& ACurrentUrl,
                                           THtmlViewerFormSubmission& ASubmission, int32_t AImageX,
                                           int32_t AImageY) const {
  ASubmission = THtmlViewerFormSubmission();
  const TControlState* submitter = nullptr;
  const TFormDefinition* form = nullptr;
  if (const TControlState* c = FindControl(AControlNodeId)) {
    form = c->Form;
    // A control that is not a submit or image button still leads to its form, but then there is no
    // submitter and none of the overrides below apply.
    if (c->Kind == hfckSubmit || c->Kind == hfckImageSubmit) submitter = c;
  } else {
    form = FindForm(AControlNodeId);
  }
  if (!form) return false;
  THtmlViewerFormSubmission& s = ASubmission;
  s.FormNodeId = form->NodeId;
  s.SubmitterNodeId = submitter ? submitter->NodeId : 0;
  std::u16string action = form->Action, method = form->Method, encoding = form->Encoding;
  s.Target = form->Target;
  if (submitter) {
    if (submitter->FormActionSpecified) action = submitter->FormAction;
    if (submitter->FormMethodSpecified) method = submitter->FormMethod;
    if (submitter->FormEncodingSpecified) encoding = submitter->FormEncoding;
    if (submitter->FormTargetSpecified) s.Target = submitter->FormTarget;
  }
  // This comes after the overrides, so an empty action from the submitter also means the current
  // URL.
  s.Action = action.empty() ? ACurrentUrl : action;
  s.Method = ParseFormMethod(method);
  s.Encoding = ParseFormEncoding(encoding);
  if (!form->NoValidate && !(submitter && submitter->FormNoValidate)) {
    THtmlViewerFormControlSnapshot invalid;
    // Validation runs before the entries are built, and one invalid control stops the submission.
    // Either the form or the submitter can switch it off.
    if (TryGetFirstInvalidControl(form->NodeId, invalid)) return false;
  }
  s.Entries = BuildFormEntryList(*this, *form, submitter, AImageX, AImageY);
  // The query is stored apart from Action; BuildGetSubmissionUrl is what joins the two. A dialog
  // submission passes both branches and keeps its entries without a query or body.
  if (s.Method == hfmGet) {
    s.QueryString = EncodeUrlEncodedFormData(s.Entries);
  } else if (s.Method == hfmPost) {
    if (s.Encoding == hfeMultipart) {
      s.Body = EncodeMultipartFormData(s.Entries, s.ContentType);
    } else if (s.Encoding == hfeTextPlain) {
      s.Body = Utf8Bytes(EncodeTextPlainFormData(s.Entries));
      s.ContentType = u"text/plain";
    } else {
      s.Body = Utf8Bytes(EncodeUrlEncodedFormData(s.Entries));
      s.ContentType = u"application/x-www-form-urlencoded";
    }
  }
  // This step reads Method and Action, so both have to be final by now.
  s.PasswordExposed = ExposesPassword(*form, s);
  return true;
}

// The form's first submit or image button in control order acts as its default button and becomes
// the submitter. Without such a button, the form is submitted only if it has a single blocking
// field.
bool THtmlViewerFormState::BuildImplicitSubmission(uint64_t AControlNodeId, const std::u16string& ACurrentUrl,
                                                   THtmlViewerFormSubmission& ASubmission) const {
  ASubmission = THtmlViewerFormSubmission();
  const TControlState* c = FindControl(AControlNodeId);
  if (!c || !c->Form || !IsImplicitSubmissionBlockingField(*c)) return false;
  const TControlState* button = nullptr;
  int32_t blocking = 0;
  for (const TControlState* member : c->Form->Controls) {
    if (!button && (member->Kind == hfckSubmit || member->Kind == hfckImageSubmit)) button = member;
    if (IsImplicitSubmissionBlockingField(*member)) ++blocking;
  }
  // A disabled default button stops the submission, even when a later button is enabled.
  if (button) return !button->Disabled && BuildSubmission(button->NodeId, ACurrentUrl, ASubmission, 0, 0);
  // The count includes the field that started this, so 2 means there is at least one other field
  // the user may still have to fill in.
  if (blocking >= 2) return false;
  return BuildSubmission(c->Form->NodeId, ACurrentUrl, ASubmission, 0, 0);
}
