"""Every window of the program on the smallest screen a shop's computer has, 1024 x 768: its
frame, with its title bar and close box, lies within the screen."""

from realwindow import CATALOGUE_TITLE, LOGIN_TITLE, MAIN_TITLE, PRINT_LIST_MENU, RealWindowTest, grid_cell

PREVIEW_TITLE = "预览"
DESIGNER_TITLE = "模板设计 - 标签100.fr3"
ABOUT_TITLE = "关于软件"
NOT_FOUND_TITLE = "未找到的商品"
ACCOUNTS_TITLE = "增加用户、设置权限、密码"


class SmallScreen(RealWindowTest):
    SCREEN = "1024x768x24"

    def assert_on_screen(self, title):
        window = self.desktop.wait_active(title)
        left, top, width, height = self.desktop.frame(window)
        screen_width, screen_height = self.desktop.size()
        self.assertTrue(left >= 0 and top >= 0 and left + width <= screen_width and top + height <= screen_height,
                        f"{title}: frame {width}x{height} at {left},{top} on a {screen_width}x{screen_height} screen")
        return window

    def from_menu(self, main, entry, title):
        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key(*["Down"] * (PRINT_LIST_MENU.index(entry) + 1), "Return")
        return self.assert_on_screen(title)

    def close(self, window, key="Escape"):
        self.desktop.key(key)
        self.desktop.wait_gone(window)

    def test_every_window_fits_the_screen(self):
        self.program.seed_goods([("YP1", "板蓝根颗粒", "10g*20袋", "白云山", "6907654321098", "袋", 15.0)])
        self.program.start()
        self.assert_on_screen(LOGIN_TITLE)
        self.desktop.key("Return")
        main = self.assert_on_screen(MAIN_TITLE)
        self.desktop.scan("YP1")
        self.program.wait_for_rows("select 药品编号 from bqdy", [("YP1",)])

        self.close(self.from_menu(main, "商品资料", CATALOGUE_TITLE))
        self.close(self.from_menu(main, "未找到的商品", NOT_FOUND_TITLE))
        self.close(self.from_menu(main, "用户管理", ACCOUNTS_TITLE), "alt+x")
        self.desktop.click(main, *grid_cell(0, 3), button=3)
        self.desktop.key("Up", "Return")           # 关于软件, the menu's last entry
        self.close(self.assert_on_screen(ABOUT_TITLE))

        self.desktop.key("ctrl+d", "Down", "Return")   # 设计 标签 100
        designer = self.assert_on_screen(DESIGNER_TITLE)
        self.desktop.key("ctrl+p")
        self.close(self.assert_on_screen(PREVIEW_TITLE))
        self.close(designer, "alt+F4")

        self.desktop.key("ctrl+p", "Down", "Return")   # 标签 100 into the preview
        self.close(self.assert_on_screen(PREVIEW_TITLE))
        self.desktop.wait_active(MAIN_TITLE)
