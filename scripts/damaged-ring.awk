# Prints an OBJ file of a ring with two holes, a patch that is inside out, a doubled triangle, a fin, and a scrap that
# hangs on by one corner.

function corner(i, j) { return (i % AROUND) * ACROSS + j % ACROSS + 1 }
function near(i, j, atI, atJ, radius) { return (i - atI) ^ 2 + (j - atJ) ^ 2 <= radius ^ 2 }

function cell(i, j,    a, b, c, d) {
  a = corner(i, j); b = corner(i + 1, j); c = corner(i + 1, j + 1); d = corner(i, j + 1)
  if (near(i, j, 6, 5, 2) || near(i, j, 28, 9, 1)) return
  if (near(i, j, 18, 6, 3)) print "f", a, d, c, b
  else print "f", a, b, c, d
}

BEGIN {
  AROUND = 48; ACROSS = 24; RING = 30; TUBE = 10; TURN = 2 * atan2(0, -1)
  for (i = 0; i < AROUND; i++) {
    for (j = 0; j < ACROSS; j++) {
      reach = RING + TUBE * cos(TURN * j / ACROSS)
      print "v", reach * cos(TURN * i / AROUND), reach * sin(TURN * i / AROUND), TUBE * sin(TURN * j / ACROSS)
    }
  }
  for (i = 0; i < AROUND; i++) for (j = 0; j < ACROSS; j++) cell(i, j)

  print "f", corner(40, 4), corner(41, 4), corner(41, 5)
  print "v 45 0 1"
  print "f", corner(0, 0), corner(0, 1), -1
  print "v -45 -2 0"
  print "v -45 2 0"
  print "f", corner(24, 0), -2, -1
}
