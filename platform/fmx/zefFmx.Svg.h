// A control that shows an SVG document scaled to its size (the vector image control of the
// Skia wrapper), drawn through platform/skia's SVG renderer.
#pragma once

#include <memory>
#include <string>

#include "platform/fmx/zefFmx.Controls.h"

class TSkSvgDocument;

class TSkSvg : public TControl {
 public:
  explicit TSkSvg(TComponent* AOwner);
  ~TSkSvg() override;
  const char* ClassName() const override { return "TSkSvg"; }
  const std::string& Source() const { return FSource; }
  // Text that is no SVG document shows nothing.
  void SetSource(std::string ASource);
  // Whether the source parsed as an SVG document.
  bool HasDocument() const { return FDocument != nullptr; }

 protected:
  void Paint(TCanvas& ACanvas) override;

 private:
  std::string FSource;
  std::unique_ptr<TSkSvgDocument> FDocument;
};
