#pragma once

class Connection;

// 调价标签: every goods whose price moved since its last label goes into the print list,
// ticked, and the operator is told how many. The windows showing the list read it anew.
void addRepricedLabels(Connection &cnn);
