/*
 * Checks the JPEG decoder, header reader and encoder against cjpeg, djpeg and libjpeg, and against
 * small hand-built files. A typical test makes pixels with MakePattern, has them coded by an
 * outside encoder or by ours, and compares the decoded samples with an outside decoder's within a
 * small tolerance. The helpers that run programs pass data through fixed file names in a TTempDir,
 * so each result is read into memory before the next run overwrites it. Marker helpers insert,
 * drop or find segments, and several tests then patch bytes at fixed offsets from a marker. Tests
 * with damaged input look at the return value and the state of the output image.
 */
#include "pdf/image/zefPdf.Jpeg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "tests/common/TestSupport.h"

using namespace zef::test;

namespace {

// A test pattern with smooth gradients, hard edges and a little noise.
TBytes MakePattern(int w, int h, int comps) {
  TBytes p(size_t(w) * h * comps);
  // The fixed seed gives the same pixels on each run, so a failing case can be repeated exactly.
  uint32_t seed = 12345;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The generator steps once per pixel, so all components of a pixel share one noise value
      // between -8 and 7. The unsigned product wraps modulo 2^32, which is well defined.
      seed = seed * 1103515245u + 12345u;
      const int noise = int((seed >> 16) & 15) - 8;
      // Cells are 13 by 11 pixels, which does not line up with 8 x 8 blocks, so hard edges fall
      // inside blocks at changing offsets.
      const bool box = (x / 13 + y / 11) % 5 == 0;
      const double dx = x - w / 2.0, dy = y - h / 2.0;
      const bool ring = int(std::sqrt(dx * dx + dy * dy)) % 20 < 4;
      for (int c = 0; c < comps; ++c) {
        // The max with 1 avoids a division by zero for a side of one pixel. For components 0 to 2
        // the two weights add up to 4, so the far corner reaches 255. For component 3 they add up
        // to 7 and the corner gives 446.
        int v = (x * 255 / std::max(w - 1, 1) * (c + 1) + y * 255 / std::max(h - 1, 1) * (3 - c % 3)) / 4;
        if (box) v = c % 2 ? 20 : 235;
        if (ring) v = 255 - v;
        // Clamping is needed because the noise, the fourth component and the ring inversion can
        // leave 0..255, and a bare cast would wrap bright pixels to dark ones.
        p[(size_t(y) * w + x) * comps + c] = uint8_t(std::clamp(v + noise, 0, 255));
      }
    }
  return p;
}

// The header knows two kinds, grey for one component and RGB for anything else, so callers pass 1
// or 3. The pixel count is not checked against the header here.
void WritePnm(const std::string& path, int w, int h, int comps, const TBytes& px) {
  std::string head = std::string(comps == 1 ? "P5" : "P6") + "\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  TBytes f(head.begin(), head.end());
  f.insert(f.end(), px.begin(), px.end());
  WriteAllBytes(path, f);
}

// Reads a binary PGM/PPM as djpeg writes it.
bool ReadPnm(const std::string& path, int& w, int& h, int& comps, TBytes& px) {
  TBytes f = ReadAllBytes(path);
  std::string s(f.begin(), f.end());
  if (s.size() < 2 || s[0] != 'P' || (s[1] != '5' && s[1] != '6')) return false;
  comps = s[1] == '5' ? 1 : 3;
  size_t pos = 2;
  int vals[3];
  // The numbers come in the order width, height, maximum value; the last is read to step past it.
  // std::stoi throws if a field has no digits.
  for (int& v : vals) {
    while (pos < s.size() && std::isspace(uint8_t(s[pos]))) ++pos;
    size_t end = pos;
    while (end < s.size() && std::isdigit(uint8_t(s[end]))) ++end;
    v = std::stoi(s.substr(pos, end - pos));
    pos = end;
  }
  // Exactly one whitespace byte ends the header. Skipping more would swallow leading pixels whose
  // value happens to be a whitespace code such as 10 or 32.
  ++pos;
  w = vals[0];
  h = vals[1];
  px.assign(f.begin() + std::ptrdiff_t(pos), f.end());
  return px.size() == size_t(w) * h * comps;
}

// Caller options go in front of the file names, because cjpeg takes the input file as its last
// argument. Repeated calls with one directory reuse in.pnm and out.jpg.
TBytes Cjpeg(const TTempDir& dir, const TBytes& px, int w, int h, int comps, std::vector<std::string> args) {
  WritePnm(dir.File("in.pnm"), w, h, comps, px);
  std::vector<std::string> argv = {"cjpeg"};
  argv.insert(argv.end(), args.begin(), args.end());
  argv.insert(argv.end(), {"-outfile", dir.File("out.jpg"), dir.File("in.pnm")});
  auto r = RunProgram(argv);
  // Google Test's ASSERT macros need a void function, so helpers that return a value use EXPECT:
  // the failure is recorded with the program's output and the function runs on.
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  return ReadAllBytes(dir.File("out.jpg"));
}

// djpeg without fancy upsampling replicates chroma, as our decoder does; its floating-point
// transform is the closest to our exact one.
TpdfJpegImage Djpeg(const TTempDir& dir, const TBytes& jpg) {
  WriteAllBytes(dir.File("d.jpg"), jpg);
  auto r = RunProgram({"djpeg", "-nosmooth", "-dct", "float", "-pnm", "-outfile", dir.File("d.pnm"), dir.File("d.jpg")});
  EXPECT_EQ(r.ExitCode, 0) << r.Output;
  TpdfJpegImage img;
  // The PNM magic number decides Components, so a grey file arrives with one component and a
  // colour file with three.
  EXPECT_TRUE(ReadPnm(dir.File("d.pnm"), img.Width, img.Height, img.Components, img.Samples));
  return img;
}

int MaxDiff(const TBytes& a, const TBytes& b) {
  // 1000 lies beyond any possible byte difference, so a size mismatch fails every tolerance used
  // here and no index runs past the shorter buffer.
  if (a.size() != b.size()) return 1000;
  int m = 0;
  for (size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
  return m;
}

// The loop runs over the length of a, so b must be at least as long. An empty a gives 0 instead of
// dividing zero by zero.
double MeanDiff(const TBytes& a, const TBytes& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += std::abs(int(a[i]) - int(b[i]));
  return a.empty() ? 0 : s / double(a.size());
}

// Inserts an Adobe APP14 segment with the given transform flag behind SOI.
TBytes WithAdobe(const TBytes& jpg, uint8_t transform) {
  // The length field counts itself and all that follows the marker: 2 for the length, 5 letters, 6
  // further bytes and the transform flag make 14.
  const uint8_t seg[] = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, transform};
  // SOI has to stay the first two bytes of the file, so the new segment goes in at offset 2, ahead
  // of the other segments.
  TBytes r(jpg.begin(), jpg.begin() + 2);
  r.insert(r.end(), std::begin(seg), std::end(seg));
  r.insert(r.end(), jpg.begin() + 2, jpg.end());
  return r;
}

// Removes every segment with the given marker in front of the first scan.
TBytes WithoutSegment(const TBytes& jpg, uint8_t m) {
  TBytes r(jpg.begin(), jpg.begin() + 2);
  size_t i = 2;
  // The walk stops at the first SOS, because the coded data behind a scan header carries no length
  // to step over. Four readable bytes are needed for a marker and its length.
  while (i + 4 <= jpg.size() && jpg[i] == 0xFF && jpg[i + 1] != 0xDA) {
    // The length is big-endian and includes its own two bytes but not the marker. Bytes 00 43 mean
    // 67, so that segment takes 69 bytes in the file.
    const size_t len = size_t(jpg[i + 2]) << 8 | jpg[i + 3];
    if (jpg[i + 1] != m) r.insert(r.end(), jpg.begin() + std::ptrdiff_t(i), jpg.begin() + std::ptrdiff_t(i + 2 + len));
    i += 2 + len;
  }
  // Everything from the first scan on is copied unchanged, later segments with the same marker
  // included.
  r.insert(r.end(), jpg.begin() + std::ptrdiff_t(i), jpg.end());
  return r;
}

// This compares byte pairs and does not follow segment lengths, so it returns the first matching
// pair wherever it stands, or npos if there is none.
size_t FindMarker(const TBytes& jpg, uint8_t m) {
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == m) return i;
  return std::string::npos;
}

// libjpeg as fixture maker and oracle for four-component files, which cjpeg cannot write.
struct TJpegErr {
  // Mgr must stay the first member: libjpeg hands back a pointer to it, and OnJpegError casts that
  // pointer to the whole struct to reach Jump.
  jpeg_error_mgr Mgr;
  jmp_buf Jump;
};
// libjpeg requires that error_exit does not return, and its default handler ends the process.
// Jumping back to the setjmp of the calling helper lets the test go on.
void OnJpegError(j_common_ptr c) { longjmp(reinterpret_cast<TJpegErr*>(c->err)->Jump, 1); }

TBytes LibjpegEncodeCmyk(const TBytes& cmyk, int w, int h, bool ycck) {
  jpeg_compress_struct c;
  TJpegErr err;
  // The error manager has to be in place before jpeg_create_compress, because creating the object
  // can already report an error through it.
  c.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = OnJpegError;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // setjmp returns 0 on the direct path and 1 after an error, when the object is destroyed and an
  // empty result tells the caller of the failure.
  if (setjmp(err.Jump)) {
    jpeg_destroy_compress(&c);
    return {};
  }
  jpeg_create_compress(&c);
  // With a null buffer pointer libjpeg allocates the output itself and enlarges it as needed. mem
  // and size are final once jpeg_finish_compress has run, and the caller must free the buffer.
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(w);
  c.image_height = JDIMENSION(h);
  c.input_components = 4;
  c.in_color_space = JCS_CMYK;
  // The defaults depend on in_color_space, so that is set first. They also choose a file colour
  // space and a quality, so the two calls that follow must come after this one.
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, ycck ? JCS_YCCK : JCS_CMYK);
  jpeg_set_quality(&c, 90, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    // The library advances next_scanline with each row written, which moves the row pointer on by
    // w * 4 bytes. The cast is there because the API takes a non-const pointer.
    JSAMPROW row = const_cast<JSAMPROW>(cmyk.data() + size_t(c.next_scanline) * w * 4);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  TBytes out(mem, mem + size);
  jpeg_destroy_compress(&c);
  free(mem);
  return out;
}

// Without fancy upsampling and without libjpeg's smoothing of incomplete progressive blocks.
TBytes LibjpegDecode(const TBytes& jpg, J_COLOR_SPACE space) {
  jpeg_decompress_struct d;
  TJpegErr err;
  d.err = jpeg_std_error(&err.Mgr);
  err.Mgr.error_exit = OnJpegError;
  if (setjmp(err.Jump)) {
    jpeg_destroy_decompress(&d);
    return {};
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpg.data(), (unsigned long)jpg.size());
  jpeg_read_header(&d, TRUE);
  // These settings have to stand between reading the header, which fills in defaults, and
  // jpeg_start_decompress, which acts on them.
  d.out_color_space = space;
  d.do_fancy_upsampling = FALSE;
  d.do_block_smoothing = FALSE;
  d.dct_method = JDCT_FLOAT;
  jpeg_start_decompress(&d);
  // output_components and the output size are valid from jpeg_start_decompress on, so the buffer
  // cannot be sized earlier.
  const size_t n = size_t(d.output_components);
  TBytes out(size_t(d.output_width) * d.output_height * n);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.data() + size_t(d.output_scanline) * d.output_width * n;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

}  // namespace

// ---- Decoder against djpeg ------------------------------------------------------------

struct TCjpegCase {
  const char* Name;
  int W, H, Comps;
  // Extra cjpeg options; an empty list means cjpeg's own defaults, which subsample the chroma of
  // colour images.
  std::vector<std::string> Args;
};

TEST(PdfJpegDecode, MatchesDjpegWithinTwo) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  // Most sizes are no multiple of the coding unit, so padding must be cropped. At 4:2:0 a unit
  // covers 16 x 16 pixels: 123 x 77 is coded as 8 x 5 units, or 128 x 80, of which 5 columns and 3
  // rows are dropped.
  const TCjpegCase cases[] = {
      {"baseline 4:2:0", 123, 77, 3, {}},
      {"baseline 4:4:4", 64, 48, 3, {"-sample", "1x1"}},
      {"baseline 4:2:2", 50, 41, 3, {"-sample", "2x1"}},
      {"odd 4:2:0", 17, 9, 3, {}},
      {"progressive", 123, 77, 3, {"-progressive"}},
      {"progressive grey", 99, 65, 1, {"-progressive"}},
      {"grey", 70, 33, 1, {}},
      {"grey from colour", 70, 33, 3, {"-grayscale"}},
      {"restart every MCU row", 90, 70, 3, {"-restart", "1"}},
      {"restart every 3 blocks, grey", 90, 70, 1, {"-restart", "3B"}},
      {"progressive with restarts", 90, 70, 3, {"-progressive", "-restart", "2B"}},
      {"optimised tables", 80, 60, 3, {"-optimize"}},
      {"quality 100", 40, 40, 3, {"-quality", "100", "-sample", "1x1"}},
      {"quality 5", 40, 40, 3, {"-quality", "5"}},
      {"RGB components", 45, 30, 3, {"-rgb"}},
      {"one pixel", 1, 1, 3, {}},
  };
  TTempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TBytes jpg = Cjpeg(dir, MakePattern(c.W, c.H, c.Comps), c.W, c.H, c.Comps, c.Args);
    // The yardstick is djpeg's output and not the source pixels, so the loss from coding does not
    // count against the decoder.
    const TpdfJpegImage ref = Djpeg(dir, jpg);
    TpdfJpegImage img;
    // The last argument is the colour transform: -1 leaves the decision to the file, while 0 and 1
    // switch it off and on.
    ASSERT_TRUE(PdfJpegDecode(jpg, img, -1));
    EXPECT_EQ(img.Width, c.W);
    EXPECT_EQ(img.Height, c.H);
    // The expected count comes from the reference because -grayscale turns three input components
    // into one.
    EXPECT_EQ(img.Components, ref.Components);
    EXPECT_LE(MaxDiff(img.Samples, ref.Samples), 2);
  }
}

TEST(PdfJpegDecode, CmykAndYcckMatchLibjpeg) {
  const int w = 37, h = 29;
  TBytes cmyk = MakePattern(w, h, 4);
  for (bool ycck : {false, true}) {
    SCOPED_TRACE(ycck ? "YCCK" : "CMYK");
    // libjpeg writes an Adobe marker for both kinds, and its transform flag tells the decoder
    // whether the first three components are YCbCr.
    const TBytes jpg = LibjpegEncodeCmyk(cmyk, w, h, ycck);
    ASSERT_FALSE(jpg.empty());
    const TBytes ref = LibjpegDecode(jpg, JCS_CMYK);
    TpdfJpegImage img;
    ASSERT_TRUE(PdfJpegDecode(jpg, img, -1));
    EXPECT_EQ(img.Components, 4);
    // The reference is not checked for being empty, but a failed libjpeg decode still shows up
    // here, since MaxDiff returns 1000 for unequal sizes.
    EXPECT_LE(MaxDiff(img.Samples, ref), 2);
  }
}

TEST(PdfJpegDecode, ColourTransformDecision) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const int w = 32, h = 16;
  const TBytes px = MakePattern(w, h, 3);
  // Full chroma resolution and high quality keep the coding loss small, so the mean difference
  // shows whether colours were converted: below 4 with conversion, above 20 without.
  const TBytes ycc = Cjpeg(dir, px, w, h, 3, {"-sample", "1x1", "-quality", "95"});
  TpdfJpegImage on, off, adobe0, forced, forcedOff;
  ASSERT_TRUE(PdfJpegDecode(ycc, on, -1));
  ASSERT_TRUE(PdfJpegDecode(ycc, forcedOff, 0));
  ASSERT_TRUE(PdfJpegDecode(WithAdobe(ycc, 0), adobe0, -1));
  ASSERT_TRUE(PdfJpegDecode(WithAdobe(ycc, 0), forced, 1));
  EXPECT_LE(MeanDiff(on.Samples, px), 4.0);  // identifiers 1, 2, 3: converted
  EXPECT_EQ(adobe0.Samples, forcedOff.Samples);  // Adobe transform 0 wins over identifiers
  EXPECT_EQ(forced.Samples, on.Samples);         // the caller's choice wins over Adobe
  EXPECT_GT(MeanDiff(forcedOff.Samples, px), 20.0);

  // Identifiers R, G, B without Adobe marker: untransformed; with Adobe 1: transformed.
  const TBytes rgb = WithoutSegment(Cjpeg(dir, px, w, h, 3, {"-rgb", "-quality", "95"}), 0xEE);
  // WithoutSegment has removed the Adobe marker from this file, which leaves the component
  // identifiers as the evidence for untransformed RGB.
  TpdfJpegImage plain, rgbForced;
  ASSERT_TRUE(PdfJpegDecode(rgb, plain, -1));
  ASSERT_TRUE(PdfJpegDecode(WithAdobe(rgb, 1), rgbForced, -1));
  EXPECT_LE(MeanDiff(plain.Samples, px), 4.0);
  EXPECT_NE(rgbForced.Samples, plain.Samples);
}

TEST(PdfJpegDecode, TolerantFraming) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const TBytes jpg = Cjpeg(dir, MakePattern(40, 24, 3), 40, 24, 3, {});
  TpdfJpegImage ref, img;
  ASSERT_TRUE(PdfJpegDecode(jpg, ref, -1));

  // The FF in the junk is followed by 00, so a search for the start of the image must test both
  // bytes and not stop at the first FF.
  TBytes framed = {'j', 'u', 'n', 'k', 0xFF, 0x00};
  framed.insert(framed.end(), jpg.begin(), jpg.end());
  for (uint8_t b : {'t', 'r', 'a', 'i', 'l'}) framed.push_back(b);
  ASSERT_TRUE(PdfJpegDecode(framed, img, -1));
  EXPECT_EQ(img.Samples, ref.Samples);

  // Restart markers with wrong numbers: the decoder only looks for the next marker.
  const TBytes rst = Cjpeg(dir, MakePattern(40, 24, 3), 40, 24, 3, {"-restart", "1B"});
  TBytes damaged = rst;
  int changed = 0;
  // The search begins at the scan so that table bytes are not altered. In coded data a literal FF
  // is followed by 00, so FF D0 to FF D7 are real restart markers.
  for (size_t i = FindMarker(rst, 0xDA); i + 1 < damaged.size(); ++i)
    if (damaged[i] == 0xFF && damaged[i + 1] >= 0xD0 && damaged[i + 1] <= 0xD7) {
      damaged[i + 1] = 0xD5;
      ++changed;
    }
  // 40 x 24 pixels at 4:2:0 are 3 x 2 units, and a restart after each unit gives five markers,
  // RST0 to RST4. Setting them all to RST5 makes every number wrong.
  ASSERT_GT(changed, 2);
  TpdfJpegImage a, b;
  ASSERT_TRUE(PdfJpegDecode(rst, a, -1));
  ASSERT_TRUE(PdfJpegDecode(damaged, b, -1));
  EXPECT_EQ(a.Samples, b.Samples);
}

TEST(PdfJpegDecode, TruncatedProgressiveKeepsCoarseImage) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const TBytes px = MakePattern(64, 64, 3);
  const TBytes jpg = Cjpeg(dir, px, 64, 64, 3, {"-progressive"});
  TpdfJpegImage full;
  ASSERT_TRUE(PdfJpegDecode(jpg, full, -1));
  size_t lastSos = 0;
  for (size_t i = 0; i + 1 < jpg.size(); ++i)
    if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) lastSos = i;
  // Without the last refinement scan the image is coarser, as libjpeg shows it.
  const TBytes noLast(jpg.begin(), jpg.begin() + std::ptrdiff_t(lastSos));
  TpdfJpegImage img;
  ASSERT_TRUE(PdfJpegDecode(noLast, img, -1));
  EXPECT_NE(img.Samples, full.Samples);
  // The shortened stream has no EOI. libjpeg's memory source supplies one with a warning, not an
  // error, so the reference still has all its rows.
  EXPECT_LE(MaxDiff(img.Samples, LibjpegDecode(noLast, JCS_RGB)), 2);
  // Half of it: the rest of the scan reads as zero bits.
  ASSERT_TRUE(PdfJpegDecode(TBytes(jpg.begin(), jpg.begin() + std::ptrdiff_t(lastSos + (jpg.size() - lastSos) / 2)), img, -1));
  EXPECT_EQ(img.Samples.size(), full.Samples.size());
  EXPECT_LE(MeanDiff(img.Samples, full.Samples), 16.0);
  // Cut inside the first (DC) scan: the rest reads as zero bits, the size stays.
  TpdfJpegImage dcOnly;
  // A scan header for three components takes 14 bytes with its marker, so 40 bytes leave 26 bytes
  // of coded data.
  ASSERT_TRUE(PdfJpegDecode(TBytes(jpg.begin(), jpg.begin() + std::ptrdiff_t(FindMarker(jpg, 0xDA) + 40)), dcOnly, -1));
  EXPECT_EQ(dcOnly.Samples.size(), full.Samples.size());
}

TEST(PdfJpegInfo, ReadsHeaderOnly) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const TBytes jpg = Cjpeg(dir, MakePattern(33, 21, 1), 33, 21, 1, {"-progressive"});
  int32_t c, w, h;
  ASSERT_TRUE(PdfJpegInfo(jpg, c, w, h));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(w, 33);
  EXPECT_EQ(h, 21);
  // Only the header is needed: the scans may be missing.
  TBytes head(jpg.begin(), jpg.begin() + std::ptrdiff_t(FindMarker(jpg, 0xDA)));
  EXPECT_TRUE(PdfJpegInfo(head, c, w, h));
  EXPECT_FALSE(PdfJpegInfo(TBytes{1, 2, 3}, c, w, h));
  // w held 33 from the calls before, so a zero shows that a failed query resets its results.
  EXPECT_EQ(w, 0);
}

// ---- Hostile and unsupported input ------------------------------------------------------

namespace {
// SOI, a quantisation table, a frame header and standard-looking tables, then a scan.
TBytes MinimalFrame(int w, int h, int comps, uint8_t precision = 8, uint8_t sof = 0xC0) {
  // The quantisation segment has length 67: two length bytes, the table number and 64 entries. All
  // entries are 1, so coefficients pass through unscaled.
  TBytes f = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  for (int i = 0; i < 64; ++i) f.push_back(1);
  // Height comes before width, each as two big-endian bytes; the casts keep the low byte. The
  // segment length is 8 plus three bytes per component.
  f.insert(f.end(), {0xFF, sof, 0, uint8_t(8 + 3 * comps), precision, uint8_t(h >> 8), uint8_t(h), uint8_t(w >> 8),
                     uint8_t(w), uint8_t(comps)});
  // Each component gets its number from 1 up, sampling factors 1 x 1 and quantisation table 0.
  for (int i = 0; i < comps; ++i) f.insert(f.end(), {uint8_t(i + 1), 0x11, 0});
  // DC table 0: one code of length 1 for size 0; AC table 0: one code of length 1 for EOB.
  f.insert(f.end(), {0xFF, 0xC4, 0, 20, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  // Length 20 is 2 for itself, 1 for class and number, 16 code counts and 1 symbol. The high digit
  // of 0x10 marks the AC class.
  f.insert(f.end(), {0xFF, 0xC4, 0, 20, 0x10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  f.insert(f.end(), {0xFF, 0xDA, 0, uint8_t(6 + 2 * comps), uint8_t(comps)});
  for (int i = 0; i < comps; ++i) f.insert(f.end(), {uint8_t(i + 1), 0x00});
  // One block costs two zero bits, one for the DC size and one for end of block, so the two data
  // bytes hold up to 8 blocks.
  f.insert(f.end(), {0, 63, 0, 0x00, 0x00, 0xFF, 0xD9});
  return f;
}
}  // namespace

TEST(PdfJpegDecode, MinimalFrameDecodesFlatGrey) {
  TpdfJpegImage img;
  ASSERT_TRUE(PdfJpegDecode(MinimalFrame(9, 3, 1), img, -1));
  // All coefficients are zero, so the level shift alone gives 128. The parentheses matter: they
  // make 27 bytes of 128, whereas braces would make the two bytes 27 and 128.
  EXPECT_EQ(img.Samples, TBytes(27, 128));
  // Height 0 (a DNL file): an image without rows.
  ASSERT_TRUE(PdfJpegDecode(MinimalFrame(9, 0, 1), img, -1));
  EXPECT_EQ(img.Width, 9);
  EXPECT_EQ(img.Height, 0);
  EXPECT_TRUE(img.Samples.empty());
}

TEST(PdfJpegDecode, RefusesBadAndHostileInput) {
  // From the marker on, a Huffman segment has two length bytes at offset 2, class and number at 4
  // and the count of one-bit codes at 5.
  TBytes overflowHuff = MinimalFrame(8, 8, 1);
  // Three codes of length 1 cannot exist.
  overflowHuff[FindMarker(overflowHuff, 0xC4) + 5] = 3;
  TBytes tooManySymbols = MinimalFrame(8, 8, 1);
  {
    size_t p = FindMarker(tooManySymbols, 0xC4);
    // The last eight code counts of 40 ask for 320 symbols, more than the 256 values a byte can
    // have.
    TBytes seg = {0xFF, 0xC4, 0x01, 0x14, 0x10};
    for (int i = 0; i < 16; ++i) seg.push_back(i < 8 ? 0 : 40);  // 320 symbols
    seg.resize(seg.size() + 320, 0);
    // The bad table goes in front of the first good one, so the decoder meets it before any scan.
    tooManySymbols.insert(tooManySymbols.begin() + std::ptrdiff_t(p), seg.begin(), seg.end());
  }
  TBytes scanFirst = {0xFF, 0xD8, 0xFF, 0xDA, 0, 8, 1, 1, 0, 0, 63, 0, 0xFF, 0xD9};
  TBytes unknownComp = MinimalFrame(8, 8, 1);
  // In a scan header the first component number is at offset 5 and its table selector at offset 6.
  // The frame declares component 1, so 9 matches nothing.
  unknownComp[FindMarker(unknownComp, 0xDA) + 5] = 9;
  TBytes missingTable = MinimalFrame(8, 8, 1);
  // The selector 0x22 asks for DC table 2 and AC table 2, while the file defines table 0 of each
  // class.
  missingTable[FindMarker(missingTable, 0xDA) + 6] = 0x22;
  TBytes widthZero = MinimalFrame(0, 8, 1);
  TBytes fiveComps = MinimalFrame(8, 8, 1);
  fiveComps[FindMarker(fiveComps, 0xC0) + 9] = 5;
  const struct {
    const char* Name;
    TBytes Data;
  } cases[] = {
      {"empty", {}},
      {"no SOI", {'h', 'e', 'l', 'l', 'o'}},
      {"SOI only", {0xFF, 0xD8}},
      {"segment length cut", {0xFF, 0xD8, 0xFF, 0xDB, 0}},
      {"12-bit", MinimalFrame(8, 8, 1, 12)},
      {"lossless", MinimalFrame(8, 8, 1, 8, 0xC3)},
      {"arithmetic", MinimalFrame(8, 8, 1, 8, 0xC9)},
      {"scan before frame", scanFirst},
      {"unknown scan component", unknownComp},
      {"undefined Huffman table", missingTable},
      {"Huffman codes overflow", overflowHuff},
      {"more than 256 symbols", tooManySymbols},
      {"width 0", widthZero},
      {"five components", fiveComps},
      {"65535 x 65535 x 4", MinimalFrame(65535, 65535, 4)},
      {"frame header cut", {0xFF, 0xD8, 0xFF, 0xC0, 0, 17, 8, 0, 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TpdfJpegImage img;
    // The preset width shows that a refused file clears the image, so a caller cannot mistake old
    // values for a result.
    img.Width = 7;
    EXPECT_FALSE(PdfJpegDecode(c.Data, img, -1));
    EXPECT_EQ(img.Width, 0);
    EXPECT_TRUE(img.Samples.empty());
  }
  // The header alone is fine for the size query, which allocates nothing.
  int32_t c, w, h;
  // Decoding this frame would need 65535 * 65535 * 4 = 17179344900 bytes of samples, so it is
  // refused above, yet its header is valid and can be queried.
  EXPECT_TRUE(PdfJpegInfo(MinimalFrame(65535, 65535, 4), c, w, h));
  EXPECT_EQ(w, 65535);
  EXPECT_EQ(c, 4);
}

TEST(PdfJpegDecode, ArithmeticFromCjpegIsRefused) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  // The Cjpeg helper is not used here because it records a non-zero exit as a failure, and some
  // builds of cjpeg lack arithmetic coding.
  WritePnm(dir.File("a.pnm"), 16, 16, 1, MakePattern(16, 16, 1));
  auto r = RunProgram({"cjpeg", "-arithmetic", "-outfile", dir.File("a.jpg"), dir.File("a.pnm")});
  ZEF_REQUIRE(r.ExitCode == 0, "cjpeg with arithmetic coding");
  TpdfJpegImage img;
  EXPECT_FALSE(PdfJpegDecode(ReadAllBytes(dir.File("a.jpg")), img, -1));
}

TEST(PdfJpegDecode, SurvivesTruncationAndCorruption) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"-progressive", "-restart", "1B"}}) {
    const TBytes jpg = Cjpeg(dir, MakePattern(48, 40, 3), 48, 40, 3, args);
    // The return value is ignored: a shortened file may decode or be refused, as long as the call
    // comes back without a fault.
    for (size_t cut = 0; cut < jpg.size(); cut += 7) {
      TpdfJpegImage img;
      PdfJpegDecode(TBytes(jpg.begin(), jpg.begin() + std::ptrdiff_t(cut)), img, -1);
    }
    uint32_t seed = 99;
    for (int round = 0; round < 200; ++round) {
      // Each round damages a fresh copy, so faults do not pile up, while the seed runs on and
      // picks new places each time.
      TBytes bad = jpg;
      for (int k = 0; k < 4; ++k) {
        seed = seed * 1664525u + 1013904223u;
        bad[(seed >> 8) % bad.size()] = uint8_t(seed >> 24);
      }
      TpdfJpegImage img;
      // A damaged file may still decode, perhaps with changed dimensions; the buffer must then
      // match whatever size the image reports.
      if (PdfJpegDecode(bad, img, -1)) {
        EXPECT_EQ(img.Samples.size(), size_t(img.Width) * img.Height * img.Components);
      }
    }
  }
}

// ---- Encoder ----------------------------------------------------------------------------

namespace {
// The quantisation tables of a file in natural order, by table number.
std::vector<std::vector<int>> QuantTables(const TBytes& jpg) {
  // Entry k is the natural index, row * 8 + column, of the k-th coded value: zz[2] is 8, the first
  // value of the second row.
  static const uint8_t zz[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                 12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  // A table number the file does not define leaves an empty vector, so a missing table compares
  // unequal to a present one.
  std::vector<std::vector<int>> t(4);
  for (size_t i = 2; i + 4 < jpg.size();) {
    if (jpg[i] != 0xFF) break;
    const uint8_t m = jpg[i + 1];
    const size_t len = size_t(jpg[i + 2]) << 8 | jpg[i + 3];
    // One segment may hold several tables of 65 bytes each, a number and 64 one-byte entries.
    // Length 132 means two of them.
    if (m == 0xDB)
      for (size_t p = i + 4; p + 65 <= i + 2 + len; p += 65) {
        t[jpg[p] & 3].assign(64, 0);
        for (int k = 0; k < 64; ++k) t[jpg[p] & 3][zz[k]] = jpg[p + 1 + size_t(k)];
      }
    if (m == 0xDA) break;
    i += 2 + len;
  }
  return t;
}
}  // namespace

TEST(PdfJpegEncode, QuantTablesMatchCjpegScaling) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const TBytes px = MakePattern(16, 16, 3);
  // libjpeg's scaling changes its formula at 50: below it the percentage is 5000 / q, from there
  // on 200 - 2 * q. So 49, 50 and 51 give 102, 100 and 98.
  for (int q : {1, 10, 49, 50, 51, 75, 90, 100}) {
    SCOPED_TRACE(q);
    const auto ours = QuantTables(PdfJpegEncode(px, 16, 16, 3, q));
    const auto ref = QuantTables(Cjpeg(dir, px, 16, 16, 3, {"-baseline", "-quality", std::to_string(q)}));
    EXPECT_EQ(ours[0], ref[0]);
    EXPECT_EQ(ours[1], ref[1]);
  }
  // At quality 100 the scale is zero, and each entry is raised to 1, the smallest divisor allowed.
  EXPECT_EQ(QuantTables(PdfJpegEncode(px, 16, 16, 3, 100))[0], std::vector<int>(64, 1));
  // Quality is limited to 1..100, so values outside give the same file as the nearest end.
  EXPECT_EQ(PdfJpegEncode(px, 16, 16, 3, 0), PdfJpegEncode(px, 16, 16, 3, 1));
  EXPECT_EQ(PdfJpegEncode(px, 16, 16, 3, 250), PdfJpegEncode(px, 16, 16, 3, 100));
}

TEST(PdfJpegEncode, DjpegReadsOurFilesCloseToTheSource) {
  ZEF_REQUIRE_TOOLS("cjpeg", "djpeg");
  TTempDir dir;
  const struct {
    int W, H, Comps, Quality;
  } cases[] = {{100, 75, 3, 90}, {17, 17, 3, 75}, {10, 10, 1, 90}, {64, 33, 1, 50}, {31, 20, 4, 95}, {1, 1, 3, 80}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H) + "x" + std::to_string(c.Comps));
    const TBytes px = MakePattern(c.W, c.H, c.Comps);
    const TBytes jpg = PdfJpegEncode(px, c.W, c.H, c.Comps, c.Quality);
    // The iterator arithmetic below needs at least four bytes, so an empty result has to stop the
    // test here.
    ASSERT_GT(jpg.size(), 4u);
    EXPECT_EQ(TBytes(jpg.begin(), jpg.begin() + 4), (TBytes{0xFF, 0xD8, 0xFF, 0xE0}));
    EXPECT_EQ(TBytes(jpg.end() - 2, jpg.end()), (TBytes{0xFF, 0xD9}));
    const TpdfJpegImage ref = Djpeg(dir, jpg);
    ASSERT_EQ(ref.Width, c.W);
    ASSERT_EQ(ref.Height, c.H);
    // A fourth component is dropped by the encoder, so 31 x 20 x 4 comes back as RGB, and the
    // source is cut down in the same way before comparing.
    const int outComps = c.Comps >= 3 ? 3 : 1;
    ASSERT_EQ(ref.Components, outComps);
    TBytes src;
    for (size_t i = 0; i < px.size(); i += size_t(c.Comps))
      src.insert(src.end(), px.begin() + std::ptrdiff_t(i), px.begin() + std::ptrdiff_t(i) + outComps);
    // As close to the source as libjpeg's own baseline encoder at the same quality.
    const TBytes theirs = Cjpeg(dir, src, c.W, c.H, outComps, {"-baseline", "-quality", std::to_string(c.Quality)});
    const double ourError = MeanDiff(ref.Samples, src), theirError = MeanDiff(Djpeg(dir, theirs).Samples, src);
    // The fixed 0.5 leaves room where the reference error is close to zero; a reference error of
    // 2.0 allows 2.7.
    EXPECT_LE(ourError, theirError * 1.1 + 0.5) << "libjpeg: " << theirError;
    // Our decoder agrees with djpeg on our own files too.
    TpdfJpegImage img;
    ASSERT_TRUE(PdfJpegDecode(jpg, img, -1));
    EXPECT_LE(MaxDiff(img.Samples, ref.Samples), 2);
  }
}

TEST(PdfJpegEncode, ExtraComponentsAreIgnoredAndFFIsStuffed) {
  const int w = 24, h = 18;
  const TBytes rgba = MakePattern(w, h, 4), ga = MakePattern(w, h, 2);
  TBytes rgb, grey;
  for (size_t i = 0; i < rgba.size(); i += 4) rgb.insert(rgb.end(), rgba.begin() + std::ptrdiff_t(i), rgba.begin() + std::ptrdiff_t(i) + 3);
  for (size_t i = 0; i < ga.size(); i += 2) grey.push_back(ga[i]);
  EXPECT_EQ(PdfJpegEncode(rgba, w, h, 4, 80), PdfJpegEncode(rgb, w, h, 3, 80));
  EXPECT_EQ(PdfJpegEncode(ga, w, h, 2, 80), PdfJpegEncode(grey, w, h, 1, 80));

  // Noise at quality 100 codes plenty of FF bytes; each one in the data is followed by 00.
  const TBytes jpg = PdfJpegEncode(MakePattern(64, 64, 3), 64, 64, 3, 100);
  // The scan header of a three-component file is 14 bytes long with its marker, so the coded data
  // starts at that offset. The loop bound leaves out the final EOI.
  size_t sos = FindMarker(jpg, 0xDA);
  ASSERT_NE(sos, std::string::npos);
  int stuffed = 0;
  for (size_t i = sos + 14; i + 2 < jpg.size(); ++i)
    if (jpg[i] == 0xFF) {
      EXPECT_EQ(jpg[i + 1], 0) << "at " << i;
      ++stuffed;
      ++i;
    }
  // Without this check the loop could find no FF at all and the test would pass without having
  // checked anything.
  EXPECT_GT(stuffed, 0);
}

TEST(PdfJpegEncode, RefusesSizesItCannotHold) {
  // 300 bytes are exactly 10 x 10 x 3, so the last call below shows that a buffer of just the
  // right size is accepted.
  const TBytes px(300, 1);
  EXPECT_TRUE(PdfJpegEncode(px, 10, 10, 4, 75).empty());  // 400 bytes needed
  EXPECT_TRUE(PdfJpegEncode(px, 0, 10, 1, 75).empty());
  // A frame header stores each side in 16 bits, so the largest possible side is 65535.
  EXPECT_TRUE(PdfJpegEncode(px, 70000, 1, 1, 75).empty());
  EXPECT_FALSE(PdfJpegEncode(px, 10, 10, 3, 75).empty());
}

// Rows handed to the encoder give the file the whole-image encoder wrote before it took rows (its
// bytes kept as digests), whatever the strips' cut at the bottom and right edges; rows never
// given repeat the last one, as rows beyond the bottom edge do.
TEST(PdfJpegEncode, RowsGiveTheWholeImageEncodersFile) {
  // Each byte is mixed in by XOR and a multiplication modulo 2^64. The stored digests depend on
  // both constants, so neither can change without recording them again.
  const auto fnv = [](const TBytes& b) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t c : b) h = (h ^ c) * 1099511628211ull;
    return h;
  };
  // Size and Digest pin the encoder's exact bytes. A change that still gives a valid file, such as
  // other tables or another segment order, needs new values here.
  struct TCase {
    int32_t W, H, N, Q;
    size_t Size;
    uint64_t Digest;
  } cases[] = {
      {1, 1, 3, 75, 629, 0x1026c6ac4a80dd2cull},     {17, 9, 3, 75, 671, 0xeedb8fa536b28fccull},
      {33, 31, 1, 90, 657, 0x1c635e844de38f23ull},   {301, 203, 3, 50, 7414, 0x0441883d2a02a550ull},
      {16, 16, 3, 100, 804, 0xce7ddebf9dc2bf74ull},  {15, 17, 1, 10, 346, 0xfbdccb64b704f1baull},
      {40, 23, 4, 75, 814, 0x61fbae009e3ed8a2ull},   {9, 40, 2, 75, 425, 0x393a28f3d4a4fefcull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + " x " + std::to_string(c.H) + " x " + std::to_string(c.N));
    // The wave gives 28 to 228 and the remainder adds 0 to 8, so values stay within 28..236 and
    // the cast cannot wrap.
    TBytes px(static_cast<size_t>(c.W) * c.H * c.N);
    for (int32_t y = 0; y < c.H; ++y)
      for (int32_t x = 0; x < c.W; ++x)
        for (int32_t k = 0; k < c.N; ++k)
          px[(static_cast<size_t>(y) * c.W + x) * c.N + k] =
              static_cast<uint8_t>(128 + 100 * std::sin((x + 30 * k) / 7.0) * std::cos(y / 5.0) + (x * 3 + y * 5 + k) % 9);
    const TBytes whole = PdfJpegEncode(px, c.W, c.H, c.N, c.Q);
    EXPECT_EQ(whole.size(), c.Size);
    EXPECT_EQ(fnv(whole), c.Digest);
    const size_t stride = static_cast<size_t>(c.W) * c.N;
    auto rows = PdfJpegRowEncoder(c.W, c.H, c.N, c.Q);
    for (int32_t y = 0; y < c.H; ++y) rows->AddRow(px.data() + y * stride);
    EXPECT_EQ(rows->RowsAdded(), c.H);
    // Comparing inside EXPECT_TRUE keeps a failure short; EXPECT_EQ would print the contents of
    // both files.
    EXPECT_TRUE(rows->Finish() == whole);
    // Half the rows, then the last one given repeated down to the bottom.
    const int32_t given = (c.H + 1) / 2;
    TBytes repeated = px;
    for (int32_t y = given; y < c.H; ++y)
      std::copy_n(px.begin() + static_cast<std::ptrdiff_t>((given - 1) * stride), stride,
                  repeated.begin() + static_cast<std::ptrdiff_t>(y * stride));
    auto part = PdfJpegRowEncoder(c.W, c.H, c.N, c.Q);
    for (int32_t y = 0; y < given; ++y) part->AddRow(px.data() + y * stride);
    EXPECT_TRUE(part->Finish() == PdfJpegEncode(repeated, c.W, c.H, c.N, c.Q));
  }
  // With no row given there is nothing to repeat, so the result is empty. An invalid width
  // likewise shows at Finish, not as a missing encoder object.
  EXPECT_TRUE(PdfJpegRowEncoder(10, 10, 3, 75)->Finish().empty());
  EXPECT_TRUE(PdfJpegRowEncoder(0, 10, 3, 75)->Finish().empty());
}
