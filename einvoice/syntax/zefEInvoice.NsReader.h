// Element lookups in one namespace, the way the national readers walk their documents.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "einvoice/syntax/zefEInvoice.Xml.h"

class TeiNsReader {
 protected:
  explicit TeiNsReader(std::string ANamespaceURI) : FNs(std::move(ANamespaceURI)) {}

  // Missing nodes give nullptr, the empty text and no nodes, so lookups chain.
  TeiXmlNode* F(const TeiXmlNode* N, std::string_view AName) const { return TeiXmlNode::Find(N, FNs, AName); }
  std::string Tx(const TeiXmlNode* N, std::string_view AName) const { return TeiXmlNode::ChildText(N, FNs, AName); }
  std::vector<TeiXmlNode*> All(const TeiXmlNode* N, std::string_view AName) const {
    return TeiXmlNode::FindAll(N, FNs, AName);
  }

  std::string FNs;
};
