# Start-up extras: window helpers, splash, skin, vendor links.
qf_add_test(test_windowhelpers test_windowhelpers.cpp LIBS qf_startup)
qf_add_test(test_splash test_splash.cpp LIBS qf_startup)
qf_add_test(test_appearance test_appearance.cpp LIBS qf_startup)
qf_add_test(test_vendorlinks test_vendorlinks.cpp LIBS qf_startup qf_shell_widgets)
