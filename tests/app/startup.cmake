# Start-up extras: window helpers, splash, skin, vendor links.
qf_add_test(tst_windowhelpers tst_windowhelpers.cpp LIBS qf_startup)
qf_add_test(tst_splash tst_splash.cpp LIBS qf_startup)
qf_add_test(tst_appearance tst_appearance.cpp LIBS qf_startup)
qf_add_test(tst_vendorlinks tst_vendorlinks.cpp LIBS qf_startup qf_shell_widgets)
