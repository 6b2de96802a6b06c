# Start-up extras (splash, appearance, vendor links).
