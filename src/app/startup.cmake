# Start-up extras (splash, appearance, vendor links) and the window icon.
add_library(qf_startup STATIC
  WindowHelpers.h WindowHelpers.cpp
  Splash.h Splash.cpp
  Appearance.h Appearance.cpp
  VendorLinks.h VendorLinks.cpp
  ${PROJECT_SOURCE_DIR}/data/app.qrc)
set_target_properties(qf_startup PROPERTIES AUTORCC ON)
target_include_directories(qf_startup PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(qf_startup PUBLIC qf_shell Qt6::Widgets)
