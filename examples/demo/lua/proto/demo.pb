
»

demo.protodemo"z
Hello
name (	Rname
level (Rlevel
items (	Ritems
id (Rid!
where (2.demo.WhereRwhere"#
Where
x (Rx
y (Rybproto3