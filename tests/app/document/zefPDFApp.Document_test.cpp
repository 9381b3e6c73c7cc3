#include "app/document/zefPDFApp.Document.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "app/document/zefPDFApp.Commands.h"
#include "einvoice/syntax/zefEInvoice.Formats.h"
#include "einvoice/model/zefEInvoice.Model.h"
#include "pdf/core/zefPdf.Crypt.h"
#include "pdf/core/zefPdf.Document.h"
#include "pdf/forms/zefPdf.Xfa.h"
#include "pdf/pki/zefPdf.CryptoCms.h"
#include "pdf/pki/zefPdf.CryptoPk.h"
#include "pdf/pki/zefPdf.CryptoX509.h"
#include "pdf/pki/zefPdf.Signature.h"
#include "pdf/text/zefPdf.Text.h"
#include "platform/fmx/zefFmx.Forms.h"
#include "platform/rtl/zefRtl.Threads.h"
#include "tests/common/TestSupport.h"

namespace {

using zef::test::MakePdf;
using zef::test::ReadText;
using zef::test::RunProgram;
using zef::test::TTempDir;
using zef::test::ToBytes;

std::string OnePagePdf() {
  return MakePdf({"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
                  "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R "
                  "/Resources <</Font <</F1 5 0 R>>>>>>",
                  "<</Length 33>>stream\nBT /F1 12 Tf 10 100 Td (Hallo) Tj ET\nendstream",
                  "<</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>"});
}

TEST(AppDocument, LooksLikePdfWithinFirstKilobyte) {
  auto at = [](size_t offset) {
    TBytes b(offset, ' ');
    for (char c : std::string("%PDF-1.7")) b.push_back(static_cast<uint8_t>(c));
    return b;
  };
  EXPECT_TRUE(ZpLooksLikePdf(at(0)));
  EXPECT_TRUE(ZpLooksLikePdf(at(1019)));
  EXPECT_FALSE(ZpLooksLikePdf(at(1020)));
  EXPECT_FALSE(ZpLooksLikePdf(ToBytes("%PDF")));
  EXPECT_TRUE(ZpLooksLikePdf(ToBytes("%PDF-")));
  EXPECT_FALSE(ZpLooksLikePdf({}));
}

TEST(AppDocument, LoadPdfFillsTheDocument) {
  TzpDocument d;
  d.LoadPdf("/tmp/ordner/Brief.pdf", ToBytes(OnePagePdf()), "");
  ASSERT_NE(d.Pdf(), nullptr);
  EXPECT_EQ(d.Pdf()->PageCount(), 1);
  EXPECT_EQ(d.Title(), "Brief.pdf");
  EXPECT_EQ(d.FileName(), "/tmp/ordner/Brief.pdf");
  EXPECT_EQ(d.Kind(), dkPdf);
  EXPECT_FALSE(d.Modified());
  EXPECT_FALSE(d.HasInvoice());
  EXPECT_EQ(d.Version(), 1);
  TpdfPageText* t = d.PageText(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(d.PageText(0), t);  // cached
  EXPECT_THROW(d.PageText(3), EpdfError);
}

TEST(AppDocument, BrokenInputFailsBeforeAnythingChanged) {
  TzpDocument d;
  EXPECT_THROW(d.LoadPdf("x.pdf", ToBytes("%PDF-1.7\nnothing here"), ""), EpdfError);
  EXPECT_EQ(d.Pdf(), nullptr);
  EXPECT_EQ(d.Title(), "");
}

TEST(AppDocument, InvoiceXmlWithUnknownRoot) {
  TzpDocument d;
  try {
    d.LoadInvoiceXml("r.xml", ToBytes("\xEF\xBB\xBF<?xml version=\"1.0\"?><!-- c --><ns:Bestellung xmlns:ns=\"x\"/>"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Keine bekannte E-Rechnung (Wurzelelement Bestellung).");
  }
  EXPECT_THROW(d.LoadInvoiceXml("r.xml", ToBytes("just text")), Exception);
}

// Every syntax of the catalogue opens as an invoice document under its display name.
TEST(AppDocument, InvoiceXmlOfEverySyntax) {
  TeiInvoice inv;
  inv.Id = "R-1";
  inv.Seller->Name = "V";
  const std::pair<TeiProfile, const char*> cases[] = {
      {epXRechnungUbl, "UBL 2.1"},    {epFacturXEN16931, "UN/CEFACT CII D16B"}, {epOioubl21, "OIOUBL 2.1"},
      {epKSeF, "KSeF FA(3)"},         {epIsdoc, "ISDOC 6.0.2"},                 {epFinvoice, "Finvoice 3.0"},
      {epFatturaPA, "FatturaPA 1.2.2"}, {epFacturae, "Facturae 3.2.2"},         {epEbInterface, "ebInterface 6.1"},
  };
  for (const auto& [profile, name] : cases) {
    TzpDocument d;
    d.LoadInvoiceXml("r.xml", EiInvoiceToXml(inv, profile, nullptr));
    ASSERT_TRUE(d.HasInvoice()) << name;
    EXPECT_EQ(d.InvoiceSyntaxName(), name);
    EXPECT_EQ(d.Invoice()->Id.substr(0, 3), "R-1") << name;
    EXPECT_NE(d.Validation(), nullptr);
    ASSERT_NE(d.Pdf(), nullptr) << name;  // the visual rendering is shown
    EXPECT_GE(d.Pdf()->PageCount(), 1);
  }
}


// Counts the notifications a document sends and the thread they arrive on.
struct TListener {
  int Calls = 0;
  bool OffMainThread = false;
  void Attach(TzpDocument& ADoc) {
    ADoc.SetOnChanged([this](TzpDocument*) {
      ++Calls;
      if (!TThread::IsMainThread()) OffMainThread = true;
    });
  }
};

TBytes Pages(int32_t ACount) {
  auto pdf = TpdfDocument::Create();
  for (int32_t i = 0; i < ACount; ++i) pdf->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  return pdf->SaveToBytes();
}

// 21 outermost changes keep the 20 newest steps; undo walks them back, redo forward, and a
// new change drops what could have been redone.
TEST(AppDocument, UndoKeepsTwentyStepsAndRedoIsClearedByANewChange) {
  TzpDocument d;
  d.LoadPdf("a.pdf", Pages(1), "");
  for (int i = 0; i < 21; ++i) {
    TzpChange change(d);
    d.Pdf()->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  }
  EXPECT_EQ(d.Pdf()->PageCount(), 22);
  int undone = 0;
  while (d.CanUndo()) {
    d.Undo();
    ++undone;
  }
  EXPECT_EQ(undone, 20);
  EXPECT_EQ(d.Pdf()->PageCount(), 2);  // the state before the first change is gone
  EXPECT_TRUE(d.Modified());
  d.Redo();
  d.Redo();
  EXPECT_EQ(d.Pdf()->PageCount(), 4);
  EXPECT_TRUE(d.CanRedo());
  ZpRotatePages(d, {0}, 90);
  EXPECT_FALSE(d.CanRedo());
  d.Undo();
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 0);
  EXPECT_EQ(d.Pdf()->PageCount(), 4);
}

// Brackets nest: one step and one notification for the outermost pair, also when the work
// inside raised; Version grows by one per bracket and by two per undo.
TEST(AppDocument, NestedBracketsAreOneStepAndOneNotification) {
  TzpDocument d;
  d.LoadPdf("a.pdf", Pages(1), "");
  TListener l;
  l.Attach(d);
  const int32_t v0 = d.Version();
  {
    TzpChange outer(d);
    {
      TzpChange inner(d);
      d.Pdf()->GetPage(0)->SetRotate(90);
    }
    EXPECT_EQ(l.Calls, 0);
    EXPECT_FALSE(d.CanUndo());
  }
  EXPECT_EQ(l.Calls, 1);
  EXPECT_EQ(d.Version(), v0 + 1);
  EXPECT_TRUE(d.Modified());
  EXPECT_THROW(
      {
        TzpChange change(d);
        d.Pdf()->GetPage(0)->SetRotate(180);
        d.Pdf()->GetPage(7);
      },
      EpdfError);
  EXPECT_EQ(l.Calls, 2);  // the failed change still closed its step
  d.Undo();
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
  EXPECT_EQ(d.Version(), v0 + 4);
  d.Undo();
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 0);
  EXPECT_FALSE(d.CanUndo());
}

// A document of a batch job keeps no steps, yet every change still notifies and marks it
// modified; switched off inside a bracket, the step begun is dropped too.
TEST(AppDocument, WithoutUndoChangesNotifyAndKeepNoSteps) {
  TzpDocument d;
  d.LoadPdf("a.pdf", Pages(1), "");
  {
    TzpChange change(d);
    d.Pdf()->InsertPage(-1, TpdfRect::Create(0, 0, 100, 100));
  }
  ASSERT_TRUE(d.CanUndo());
  TListener l;
  l.Attach(d);
  d.SetUndoEnabled(false);
  EXPECT_FALSE(d.CanUndo());  // the steps kept so far would undo past changes never recorded
  const int32_t v0 = d.Version();
  ZpRotatePages(d, {0}, 90);
  EXPECT_FALSE(d.CanUndo());
  EXPECT_EQ(l.Calls, 1);
  EXPECT_EQ(d.Version(), v0 + 1);
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
  d.SetUndoEnabled(true);
  {
    TzpChange change(d);
    d.SetUndoEnabled(false);
    d.Pdf()->GetPage(0)->SetRotate(180);
  }
  EXPECT_FALSE(d.CanUndo());
  EXPECT_TRUE(d.Modified());
  d.Undo();  // nothing to step to
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 180);
}

// View settings notify and bump Version, but are no undo step and no modification; the ink
// settings notify only while the output preview is on.
TEST(AppDocument, ViewSettersNotifyWithoutUndoStep) {
  TzpDocument d;
  d.NewEmpty();
  d.SetModified(false);
  EXPECT_TRUE(d.Overprint());
  EXPECT_EQ(d.InkLimit(), 0);
  TListener l;
  l.Attach(d);
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    int Notifies;
  };
  const TCase cases[] = {
      {"ink hidden, preview off", [&] { d.SetInkVisible("Cyan", false); }, 0},
      {"ink limit, preview off", [&] { d.SetInkLimit(280); }, 0},
      {"overprint, preview off", [&] { d.SetOverprint(false); }, 0},
      {"preview on", [&] { d.SetPreview(true); }, 1},
      {"preview on again", [&] { d.SetPreview(true); }, 0},
      {"ink hidden, preview on", [&] { d.SetInkVisible("Magenta", false); }, 1},
      {"ink limit, preview on", [&] { d.SetInkLimit(300); }, 1},
      {"overprint, preview on", [&] { d.SetOverprint(true); }, 1},
      {"layer", [&] { d.SetLayerVisible(12, false); }, 1},
  };
  for (const TCase& c : cases) {
    const int32_t v = d.Version();
    const int before = l.Calls;
    c.Set();
    EXPECT_EQ(l.Calls - before, c.Notifies) << c.Name;
    EXPECT_EQ(d.Version() - v, c.Notifies) << c.Name;
  }
  EXPECT_FALSE(d.CanUndo());
  EXPECT_FALSE(d.Modified());
  EXPECT_FALSE(d.InkVisible("Cyan"));
  EXPECT_TRUE(d.InkVisible("cyan"));  // names compare exactly
  EXPECT_TRUE(d.Overprint());
  EXPECT_EQ(d.InkLimit(), 300);
  EXPECT_FALSE(d.LayerVisible(12));
  ASSERT_NE(d.Renderer(), nullptr);
  EXPECT_EQ(d.Renderer(), d.Renderer());  // shared until the next change
}

// A hundred changes on a worker give one notification, delivered on the main thread; a
// document freed while its notification waits gets none.
TEST(AppDocument, WorkerChangesNotifyOnceOnTheMainThread) {
  TThread::CheckSynchronize();
  TzpDocument d;
  d.LoadPdf("a.pdf", Pages(1), "");
  TListener l;
  l.Attach(d);
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      TzpChange change(d);
      d.Pdf()->GetPage(0)->SetRotate(90 * (i % 4));
    }
  });
  worker.join();
  EXPECT_EQ(l.Calls, 0);
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(l.Calls, 1);
  EXPECT_FALSE(l.OffMainThread);

  TListener gone;
  {
    TzpDocument freed;
    freed.LoadPdf("b.pdf", Pages(1), "");
    gone.Attach(freed);
    std::thread([&] { ZpRotatePages(freed, {0}, 90); }).join();
    EXPECT_EQ(TThread::QueuedCount(), 1u);
  }
  while (TThread::CheckSynchronize()) {
  }
  EXPECT_EQ(gone.Calls, 0);
}

// The same through the event loop of the user-interface layer.
TEST(AppDocument, QtQueueDropsTheNotificationOfAFreedDocument) {
  Application().Initialize();
  TListener alive, gone;
  TzpDocument kept;
  kept.LoadPdf("a.pdf", Pages(1), "");
  alive.Attach(kept);
  {
    TzpDocument freed;
    freed.LoadPdf("b.pdf", Pages(1), "");
    gone.Attach(freed);
    std::thread([&] {
      ZpRotatePages(freed, {0}, 90);
      ZpRotatePages(kept, {0}, 90);
    }).join();
  }
  Application().ProcessMessages();
  EXPECT_EQ(alive.Calls, 1);
  EXPECT_EQ(gone.Calls, 0);
}

struct TSaveCase {
  const char* Name;
  std::string Target;  // relative to the folder; "" is the document's own file
  bool Incremental;
  int EofMarks;
};

// Over the own file with the incremental flag the file grows by an update (its old bytes
// stay in front); under another name, also one differing only in letter case, it is a full
// rewrite. Every result passes qpdf --check.
TEST(AppDocument, SaveAppendsOnlyOverTheOwnFile) {
  ZEF_REQUIRE_TOOLS("qpdf", "cmp", "grep");
  const TSaveCase cases[] = {
      {"own file", "", true, 2},
      {"own file by another spelling", "./a.pdf", true, 2},
      {"own file, full asked", "", false, 1},
      {"other name", "b.pdf", true, 1},
      {"other letter case", "A.pdf", true, 1},
  };
  for (const TSaveCase& c : cases) {
    TTempDir dir;
    const std::string own = dir.File("a.pdf");
    const TBytes original = Pages(2);
    WriteAllBytes(own, original);
    WriteAllBytes(dir.File("vorher.pdf"), original);
    ::chmod(own.c_str(), 0640);
    TzpDocument d;
    d.LoadPdf(own, ReadAllBytes(own), "");
    TListener l;
    l.Attach(d);
    ZpRotatePages(d, {1}, 90);
    const int notes = l.Calls;
    const std::string target = c.Target.empty() ? own : dir.File(c.Target);
    d.SaveTo(target, c.Incremental);
    EXPECT_EQ(RunProgram({"qpdf", "--check", target}).ExitCode, 0) << c.Name;
    EXPECT_EQ(RunProgram({"grep", "-c", "%%EOF", target}).Output, std::to_string(c.EofMarks) + "\n") << c.Name;
    EXPECT_EQ(RunProgram({"cmp", "-n", std::to_string(original.size()), dir.File("vorher.pdf"), target}).ExitCode,
              c.EofMarks == 2 ? 0 : 1)
        << c.Name;
    struct stat st {};
    ::stat(target.c_str(), &st);
    if (target == own) {
      EXPECT_EQ(st.st_mode & 0777, 0640u) << c.Name;
    }
    EXPECT_EQ(d.FileName(), target);
    EXPECT_EQ(d.Title(), c.Target.empty() ? "a.pdf" : c.Target.substr(c.Target.rfind('/') + 1)) << c.Name;
    EXPECT_FALSE(d.Modified());
    EXPECT_EQ(l.Calls - notes, 1) << c.Name;
    EXPECT_TRUE(d.CanUndo());  // saving keeps the history
    EXPECT_EQ(d.Pdf()->GetPage(1)->Rotate(), 90);
  }
}

// A new document and a converted one are written in full; the kind becomes PDF on saving.
TEST(AppDocument, NewAndConvertedDocumentsSaveInFull) {
  ZEF_REQUIRE_TOOLS("qpdf", "grep");
  TTempDir dir;
  TzpDocument n;
  n.NewEmpty();
  EXPECT_EQ(n.Title(), "Neu.pdf");
  EXPECT_TRUE(n.Modified());
  EXPECT_EQ(n.Pdf()->PageCount(), 1);
  EXPECT_NEAR(n.Pdf()->GetPage(0)->MediaBox().Width(), 595.28, 1e-9);
  n.SaveTo(dir.File("neu.pdf"), true);
  EXPECT_EQ(RunProgram({"grep", "-c", "%%EOF", dir.File("neu.pdf")}).Output, "1\n");
  EXPECT_EQ(RunProgram({"qpdf", "--check", dir.File("neu.pdf")}).ExitCode, 0);

  TzpDocument c;
  c.LoadConverted("Bericht.docx", Pages(2));
  EXPECT_EQ(c.Title(), "Bericht.pdf");
  EXPECT_EQ(c.FileName(), "");
  EXPECT_TRUE(c.Modified());
  TzpDocument c2;
  c2.LoadConverted("Scan", Pages(1));
  EXPECT_EQ(c2.Title(), "Scan.pdf");
}

// A folder the user may not write to: the save fails, the old file and the document stay.
TEST(AppDocument, SaveIntoReadOnlyFolderChangesNothing) {
  TTempDir dir;
  const std::string folder = dir.File("nur-lesen");
  ::mkdir(folder.c_str(), 0755);
  const std::string file = folder + "/a.pdf";
  WriteAllBytes(file, Pages(1));
  ::chmod(folder.c_str(), 0555);
  // Root writes anywhere; the immutable attribute holds it back too.
  const bool root = ::geteuid() == 0;
  if (root) RunProgram({"chattr", "+i", folder});
  struct TRestore {
    std::string Folder;
    bool Root;
    ~TRestore() {
      if (Root) RunProgram({"chattr", "-i", Folder});
      ::chmod(Folder.c_str(), 0755);
    }
  } restore{folder, root};
  const int probe = ::open((folder + "/probe").c_str(), O_CREAT | O_WRONLY | O_EXCL, 0600);
  if (probe >= 0) {
    ::close(probe);
    ::unlink((folder + "/probe").c_str());
  }
  ZEF_REQUIRE(probe < 0, "a folder without write access (chattr for root)");

  const TBytes before = ReadAllBytes(file);
  TzpDocument d;
  d.LoadPdf(file, ReadAllBytes(file), "");
  ZpRotatePages(d, {0}, 90);
  const int32_t version = d.Version();
  EXPECT_THROW(d.SaveTo(file, true), EFileStreamError);
  EXPECT_EQ(ReadAllBytes(file), before);
  EXPECT_TRUE(d.Modified());
  EXPECT_EQ(d.FileName(), file);
  EXPECT_EQ(d.Version(), version);
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
}

// The window's save on a full disk (a file size limit stands for it), over the document's own
// file: the save raises, the file keeps its bytes, nothing is left beside it, and the document
// stays modified under its name.
TEST(AppDocument, SaveOnAFullDiskChangesNothing) {
  TTempDir dir;
  const std::string file = dir.File("a.pdf");
  WriteAllBytes(file, Pages(3));
  const TBytes before = ReadAllBytes(file);
  const pid_t pid = ::fork();
  if (pid == 0) {
    int failed = 0;
    TzpDocument d;
    d.LoadPdf(file, ReadAllBytes(file), "");
    ZpRotatePages(d, {0}, 90);
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    try {
      d.SaveTo(file, false);
      failed |= 1;
    } catch (const EWriteError&) {
    }
    if (!d.Modified() || d.FileName() != file) failed |= 2;
    ::_exit(failed);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: saved anyway, 2: the document changed";
  EXPECT_EQ(ReadAllBytes(file), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Undo to a snapshot that no longer parses (here: the password stored with it is wrong)
// raises and leaves document and both lists as they were.
TEST(AppDocument, SnapshotThatNoLongerParsesChangesNothing) {
  auto plain = TpdfDocument::Create();
  plain->InsertPage(-1, TpdfRect::Create(0, 0, 200, 300));
  plain->SetEncryption("geheim", "eigner", TpdfPermissions());
  TzpDocument d;
  d.LoadPdf("v.pdf", plain->SaveToBytes(), "geheim");
  d.SetPassword("falsch");
  ZpRotatePages(d, {0}, 90);
  d.SetPassword("geheim");
  ZpRotatePages(d, {0}, 90);
  d.Undo();  // the newest step still parses
  ASSERT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
  const int32_t version = d.Version();
  for (int i = 0; i < 3; ++i) EXPECT_THROW(d.Undo(), EpdfPasswordError);
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
  EXPECT_EQ(d.Version(), version);
  EXPECT_TRUE(d.CanUndo());
  d.Redo();  // the redo list holds the one entry it had
  EXPECT_EQ(d.Pdf()->GetPage(0)->Rotate(), 180);
  EXPECT_FALSE(d.CanRedo());
}

// A signed PDF: undo restores a snapshot that still starts with the signed bytes, and the
// next save (also under another name) appends to them, so the signature stays valid.
TEST(AppDocument, SignedDocumentKeepsItsSignedBytesThroughUndoAndSave) {
  ZEF_REQUIRE_TOOLS("openssl", "pdfsig", "qpdf", "cmp");
  TTempDir dir;
  RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", dir.File("k.pem"), "-out",
              dir.File("c.pem"), "-subj", "/CN=Zef Test", "-days", "2", "-addext",
              "keyUsage=digitalSignature,nonRepudiation"});
  RunProgram({"openssl", "x509", "-in", dir.File("c.pem"), "-outform", "DER", "-out", dir.File("c.der")});
  RunProgram({"openssl", "pkey", "-in", dir.File("k.pem"), "-outform", "DER", "-out", dir.File("k.der")});
  TpdfCertificate cert(ReadAllBytes(dir.File("c.der")));
  const TpdfSigner signer = TpdfSigner::FromKey(&cert, {}, TpdfPrivateKey::FromDer(ReadAllBytes(dir.File("k.der"))));
  auto unsigned_ = TpdfDocument::LoadFromBytes(Pages(2));
  const TBytes signedBytes = PdfSignDocument(unsigned_.get(), signer, TpdfSignOptions::Default());
  const std::string signedFile = dir.File("signiert.pdf");
  WriteAllBytes(signedFile, signedBytes);

  TzpDocument d;
  d.LoadPdf(signedFile, signedBytes, "");
  ZpRotatePages(d, {0}, 90);
  ZpDeletePages(d, {1});
  d.Undo();
  d.Undo();
  d.Redo();
  ASSERT_EQ(d.Pdf()->GetPage(0)->Rotate(), 90);
  ASSERT_EQ(d.Pdf()->PageCount(), 2);
  const std::string copy = dir.File("kopie.pdf");
  d.SaveTo(copy, false);
  EXPECT_EQ(RunProgram({"cmp", "-n", std::to_string(signedBytes.size()), signedFile, copy}).ExitCode, 0);
  EXPECT_EQ(RunProgram({"qpdf", "--check", copy}).ExitCode, 0);
  const auto sig = RunProgram({"pdfsig", "-nocert", copy});
  EXPECT_NE(sig.Output.find("Signature Validation: Signature is Valid."), std::string::npos) << sig.Output;
}

// An embedded invoice that does not read: the PDF opens, the reason is kept.
TEST(AppDocument, BrokenEmbeddedInvoiceIsReportedNotRaised) {
  TzpDocument d;
  d.LoadPdf("r.pdf", Pages(1), "");
  ZpAddAttachment(d, "/ordner/factur-x.xml", ToBytes("<rsm:CrossIndustryInvoice xmlns:rsm=\"x\"><unclosed>"), "");
  EXPECT_FALSE(d.HasInvoice());
  EXPECT_NE(d.InvoiceError(), "");
  EXPECT_FALSE(d.Consistency().Checked);
}

// A batch job that asks nothing of the invoice does not read it; switched back on, the next
// refresh finds it.
TEST(AppDocument, InvoiceDetectionCanBeLeftOut) {
  TzpDocument d;
  d.SetInvoiceDetection(false);
  d.LoadPdf("r.pdf", Pages(1), "");
  ZpAddAttachment(d, "/ordner/factur-x.xml", ToBytes("<Rechnung xmlns=\"urn:example:kuenftig\"/>"), "");
  EXPECT_FALSE(d.Hybrid().Found);
  EXPECT_EQ(d.InvoiceError(), "");
  d.SetInvoiceDetection(true);
  d.RefreshInvoice();
  EXPECT_TRUE(d.Hybrid().Found);
  EXPECT_NE(d.InvoiceError(), "");
}

// XML in a syntax no reader knows: under an invoice's file name it is an invoice that cannot be
// read; any other XML attachment is just an attachment.
TEST(AppDocument, UnknownSyntaxIsAnUnreadableInvoiceOnlyUnderAnInvoiceName) {
  const std::string xml = "<Rechnung xmlns=\"urn:example:kuenftig\"/>";
  struct {
    const char* Name;
    const char* Error;
  } cases[] = {
      {"factur-x.xml", "Format wird nicht unterstützt: Rechnung (urn:example:kuenftig)"},
      {"ZUGFeRD-invoice.xml", "Format wird nicht unterstützt: Rechnung (urn:example:kuenftig)"},
      {"daten.xml", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TzpDocument d;
    d.LoadPdf("r.pdf", Pages(1), "");
    ZpAddAttachment(d, std::string("/ordner/") + c.Name, ToBytes(xml), "");
    EXPECT_FALSE(d.HasInvoice());
    EXPECT_EQ(d.InvoiceError(), c.Error);
    EXPECT_EQ(d.Hybrid().Found, *c.Error != 0);
  }
}

// The XFA layout is one undo step even when it builds no page.
TEST(AppDocument, DynamicXfaLayoutIsOneStep) {
  TzpDocument d;
  d.LoadPdf("x.pdf", Pages(1), "");
  EXPECT_EQ(d.XfaKind(), TpdfXfaKind::xkNone);
  EXPECT_EQ(d.RenderDynamicXfa(), 0);
  EXPECT_TRUE(d.CanUndo());
  EXPECT_TRUE(d.Modified());
}

}  // namespace

namespace {

// The file's modification time set back to what it was, as a program restoring it would.
void SetMTime(const std::string& AFile, const struct stat& AStat) {
  const struct timespec times[2] = {AStat.st_atim, AStat.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, AFile.c_str(), times, 0), 0);
}

}  // namespace

// The file opened is compared with what was read of it before a save over it: its size, its
// modification time, and a digest of its first and last blocks catch a rewrite that kept both.
TEST(AppDocument, FileChangedOnDiskSinceReadOrWritten) {
  struct TCase {
    const char* Name;
    std::function<void(const std::string& AFile, const struct stat& AOld)> Change;
    bool Changed;
  };
  // Large enough for two blocks with untouched bytes between them.
  const std::string original = OnePagePdf() + "%" + std::string(200000, 'x') + "\n";
  const std::vector<TCase> cases = {
      {"untouched", [](const std::string&, const struct stat&) {}, false},
      {"appended to", [](const std::string& F, const struct stat&) { std::ofstream(F, std::ios::app) << "\n% mehr\n"; },
       true},
      {"touched only",
       [](const std::string& F, const struct stat& S) {
         struct stat later = S;
         later.st_mtim.tv_sec += 5;
         SetMTime(F, later);
       },
       true},
      {"last block rewritten, size and time kept",
       [&](const std::string& F, const struct stat& S) {
         std::string text = original;
         text[text.size() - 10] = 'y';
         zef::test::WriteText(F, text);
         SetMTime(F, S);
       },
       true},
      {"removed", [](const std::string& F, const struct stat&) { std::filesystem::remove(F); }, false},
  };
  for (const TCase& c : cases) {
    TTempDir dir;
    const std::string file = dir.File("brief.pdf");
    zef::test::WriteText(file, original);
    const TBytes read = ToBytes(original);
    TzpDocument d;
    d.LoadPdf(file, read, "");
    EXPECT_FALSE(d.FileChangedOnDisk()) << c.Name << ": nothing remembered yet";
    d.RememberDiskFile(&read);
    struct stat old {};
    ASSERT_EQ(::stat(file.c_str(), &old), 0);
    c.Change(file, old);
    EXPECT_EQ(d.FileChangedOnDisk(), c.Changed) << c.Name;
    // What this document wrote itself is the file it knows.
    if (!c.Changed) continue;
    d.SaveTo(file, false);
    EXPECT_FALSE(d.FileChangedOnDisk()) << c.Name << " after saving";
    d.SetFileName(dir.File("anders.pdf"));
    std::ofstream(file, std::ios::app) << "% noch mehr\n";
    EXPECT_FALSE(d.FileChangedOnDisk()) << c.Name << ": another name knows nothing of its file";
  }
  // Bytes read before the file changed count as changed.
  TTempDir dir;
  const std::string file = dir.File("brief.pdf");
  zef::test::WriteText(file, original);
  TzpDocument d;
  d.LoadPdf(file, ToBytes(original), "");
  std::string other = original;
  other[5] = '9';
  const TBytes stale = ToBytes(other);
  d.RememberDiskFile(&stale);
  EXPECT_TRUE(d.FileChangedOnDisk());
}
