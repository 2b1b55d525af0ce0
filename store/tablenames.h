#pragma once

#include <QStringView>

// The tables of the program's database and their columns, as statements name them. The
// names are the first release's: templates, workbooks and the shops' own queries use them.
namespace Db {

namespace Catalogue {   // sp: every goods item the shop sells
inline constexpr QStringView table = u"sp";
inline constexpr QStringView number = u"编号";   // counts up as rows are added
inline constexpr QStringView codeIndex = u"sp_药品编号";
inline constexpr QStringView searchIndex = u"sp_search";   // trigram index over the searched columns
} // namespace Catalogue

namespace PrintList {   // bqdy: the labels waiting to be printed
inline constexpr QStringView table = u"bqdy";
inline constexpr QStringView id = u"id";
inline constexpr QStringView chosen = u"选择";   // ticked to print
} // namespace PrintList

// The goods columns that the catalogue and the print list share.
namespace Goods {
inline constexpr QStringView code = u"药品编号";
inline constexpr QStringView name = u"药品全名";
inline constexpr QStringView supplier = u"供应商";
inline constexpr QStringView spec = u"规格";
inline constexpr QStringView maker = u"生产厂家";
inline constexpr QStringView barcode = u"条形码";
inline constexpr QStringView unit = u"单位";
inline constexpr QStringView price = u"售价";
inline constexpr QStringView copies = u"份数";
} // namespace Goods

namespace NotFound {   // wzdsp: codes scanned that the catalogue does not hold
inline constexpr QStringView table = u"wzdsp";
inline constexpr QStringView id = u"id";
inline constexpr QStringView code = u"条码";
} // namespace NotFound

namespace Accounts {   // usertable: who may log in, and with which rights
inline constexpr QStringView table = u"usertable";
inline constexpr QStringView user = u"用户";
inline constexpr QStringView password = u"密码";
inline constexpr QStringView post = u"职务";
inline constexpr QStringView role = u"权限";
} // namespace Accounts

} // namespace Db
