# The awk one-liner a user might use instead (groups of four lines: length, inlet, speed, reply).
NR % 4 == 1 { l = $1 }
NR % 4 == 2 { x = $1 }
NR % 4 == 3 { printf "Turbulent Boundary Layer Thickness = %.7g in.\r\n", 4.44 / ((($1 * 1.667 * l) / 0.0001572) ^ 0.2) * x }
