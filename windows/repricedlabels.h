#pragma once

#include "workbookimportcommand.h"

class Connection;

// 调价标签: every goods whose price moved since its last label goes into the print list,
// ticked, and the operator is told how many. The windows showing the list read it anew.
void addRepricedLabels(Connection &cnn);

// 调价标签 as an import that changed prices offers it: while some goods' price differs
// from their last label.
RepricedLabelsOffer repricedLabelsOffer(Connection &cnn);
