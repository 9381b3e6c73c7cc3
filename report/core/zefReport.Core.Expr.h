// Report engine: the expression language of printed texts, conditions, group and sort keys:
// lexer, parser, node tree, evaluation against a context, the function library and the
// expansion of field texts with [expressions].
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "report/core/zefReport.Core.Values.h"

// Deepest node tree (and parser recursion) an expression may have; texts also arrive from
// scripts, so a hostile text must not exhaust the stack.
inline constexpr int kZrMaxExpressionDepth = 256;

enum TzrAggregate : uint8_t { agSum, agCount, agAvg, agMin, agMax };

class TzrExprNode;

// The callbacks through which an expression reaches the data of a rendering run.
class TzrExpressionContext {
 public:
  virtual ~TzrExpressionContext() = default;
  virtual bool ResolveName(const std::u16string& AName, TzrValue& AValue) = 0;
  // AArg is the argument node (nullptr for COUNT without argument), evaluated per row.
  virtual bool Aggregate(TzrAggregate AKind, const TzrExprNode* AArg, TzrValue& AValue);
};

using TzrNameList = std::vector<std::u16string>;

class TzrExprNode {
 public:
  virtual ~TzrExprNode() = default;
  virtual TzrValue Evaluate(TzrExpressionContext* AContext) const = 0;
  virtual void CollectNames(TzrNameList& AList) const = 0;
  virtual bool HasAggregate() const = 0;
  // Height of the subtree, at most kZrMaxExpressionDepth.
  int Depth = 1;
};

using TzrNodePtr = std::unique_ptr<TzrExprNode>;

class TConstNode final : public TzrExprNode {
 public:
  explicit TConstNode(TzrValue v) : Value(std::move(v)) {}
  TzrValue Evaluate(TzrExpressionContext*) const override { return Value; }
  void CollectNames(TzrNameList&) const override {}
  bool HasAggregate() const override { return false; }
  TzrValue Value;
};

class TNameNode final : public TzrExprNode {
 public:
  explicit TNameNode(std::u16string n) : Name(std::move(n)) {}
  TzrValue Evaluate(TzrExpressionContext* AContext) const override;
  void CollectNames(TzrNameList& AList) const override;
  bool HasAggregate() const override { return false; }
  std::u16string Name;
};

class TUnaryNode final : public TzrExprNode {
 public:
  TzrValue Evaluate(TzrExpressionContext* AContext) const override;
  void CollectNames(TzrNameList& AList) const override { Arg->CollectNames(AList); }
  bool HasAggregate() const override { return Arg->HasAggregate(); }
  std::string Op;  // "not" or "-"
  TzrNodePtr Arg;
};

class TBinaryNode final : public TzrExprNode {
 public:
  TzrValue Evaluate(TzrExpressionContext* AContext) const override;
  void CollectNames(TzrNameList& AList) const override;
  bool HasAggregate() const override { return Left->HasAggregate() || Right->HasAggregate(); }
  std::string Op;
  TzrNodePtr Left, Right;
};

class TCallNode final : public TzrExprNode {
 public:
  TzrValue Evaluate(TzrExpressionContext* AContext) const override;
  void CollectNames(TzrNameList& AList) const override;
  bool HasAggregate() const override;
  std::u16string Name;  // ASCII letters in upper case
  std::vector<TzrNodePtr> Args;
};

// Parses a text into a node tree; raises EzrExpressionError.
TzrNodePtr ZrParseExpression(std::u16string_view AText);

class TzrExpression {
 public:
  explicit TzrExpression(std::u16string AText);
  TzrValue Evaluate(TzrExpressionContext* AContext) const { return FRoot->Evaluate(AContext); }
  bool HasAggregate() const { return FRoot->HasAggregate(); }
  void CollectNames(TzrNameList& AList) const { FRoot->CollectNames(AList); }
  const std::u16string& Text() const { return FText; }
  const TzrExprNode& Root() const { return *FRoot; }

 private:
  TzrNodePtr FRoot;
  std::u16string FText;
};

struct TzrTextPart {
  bool IsExpression = false;
  std::u16string Text;
};

std::vector<TzrTextPart> ZrSplitText(std::u16string_view AText);
// Expands [expressions] of a field text; errors become "[text]" and a warning line. With
// AEscapeHtml the values are escaped (&, <, >) so that data never turns into markup.
std::u16string ZrExpandText(std::u16string_view AText, TzrExpressionContext* AContext,
                            std::u16string_view APattern, std::vector<std::u16string>* AWarnings,
                            bool AEscapeHtml = false);
