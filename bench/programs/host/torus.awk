# Prints an OBJ file of a torus, ring radius 30 and tube radius 10, of 2 * AROUND * ACROSS triangles. With TWICE set,
# a second such torus follows, turned and moved so that the two pass through each other.

function vertex(i, j, copy,    around, across, reach, x, y, z) {
  around = TURN * i / AROUND
  across = TURN * j / ACROSS
  reach = 30 + 10 * cos(across)
  x = reach * cos(around); y = reach * sin(around); z = 10 * sin(across)
  if (copy) printf "v %.6f %.6f %.6f\n", x + 15, -z, y + 5
  else printf "v %.6f %.6f %.6f\n", x, y, z
}

function corner(i, j, copy) { return copy * AROUND * ACROSS + (i % AROUND) * ACROSS + j % ACROSS + 1 }

BEGIN {
  TURN = 2 * atan2(0, -1)
  copies = TWICE ? 2 : 1
  for (copy = 0; copy < copies; copy++)
    for (i = 0; i < AROUND; i++)
      for (j = 0; j < ACROSS; j++) vertex(i, j, copy)
  for (copy = 0; copy < copies; copy++)
    for (i = 0; i < AROUND; i++)
      for (j = 0; j < ACROSS; j++) {
        a = corner(i, j, copy); b = corner(i + 1, j, copy); c = corner(i + 1, j + 1, copy); d = corner(i, j + 1, copy)
        print "f", a, b, c
        print "f", a, c, d
      }
}
